#include "workers.hpp"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <new>
#include <system_error>
#include <utility>

#include "echo_loop.hpp"
#include "notice.hpp"
#include "start_cpu.hpp"

namespace tessaril::server {
namespace {

// The CPUs of this process's affinity mask, in order; empty when it cannot be read.
std::vector<int> allowedCpus() {
  std::vector<int> cpus;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  }
  return cpus;
}

// Moves the calling thread onto `cpu`, then lets it run on any of `cpus`
// again: the scheduler leaves a running thread where it is until its load
// balancing moves it, so the thread starts on `cpu` and is free to leave it
// when other work crowds that CPU. A mask narrowed meanwhile (taskset -p)
// refuses either step: the thread then runs where it may.
void startOn(int cpu, const std::vector<int>& cpus) noexcept {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  CPU_SET(cpu, &mask);
  ::pthread_setaffinity_np(::pthread_self(), sizeof mask, &mask);
  CPU_ZERO(&mask);
  for (const int allowed : cpus) CPU_SET(allowed, &mask);
  ::pthread_setaffinity_np(::pthread_self(), sizeof mask, &mask);
}

}  // namespace

struct Workers::Generation {
  // Throws std::system_error when the loop's descriptors cannot be had.
  Generation(std::uint64_t number, int cpuOfSlot, LineQueue& lines)
      : serial(number), cpu(cpuOfSlot), loop(std::make_unique<EchoLoop>(lines)) {}
  // Only a generation whose start failed part-way, or the workers' own end,
  // destroys one whose thread runs: it is stopped and joined here.
  ~Generation() {
    if (thread.joinable()) {
      if (!retiring) loop->stop();
      thread.join();
    }
    // Before the counts below go: the loop hands its connections back as it ends.
    loop.reset();
  }

  const std::uint64_t serial;
  const int cpu;                   // where its thread starts; -1: wherever the scheduler likes
  std::unique_ptr<EchoLoop> loop;  // freed by its own thread once retired
  // Connections handed over and not yet ended: counted up by the supervisor
  // before the hand-over, down by each connection's end.
  std::atomic<std::size_t> live{0};
  // A connection end that leaves `live` at or below this tells the supervisor (-1: none does).
  std::atomic<std::ptrdiff_t> drainMark{-1};
  std::atomic<bool> drainNoticed{false};  // a notice is on its way; no second one
  std::atomic<bool> retiring{false};      // set before the loop is stopped
  std::thread thread;
};

struct Workers::Slot {
  explicit Slot(asio::io_context& supervisor) : deferred(supervisor.get_executor()) {}
  std::unique_ptr<Generation> current;
  MemoryPolicy memory;
  Timer deferred;  // a review that came less than kReclaimInterval after the last
  bool deferredArmed = false;
};

// A connection on its way to a worker and held by it. Its end gives its
// share of the generation's live count back and the record to the spares.
struct Workers::HandedOver final : Connection {
  void ended() noexcept override {
    Generation& held = *generation;
    generation = nullptr;
    workers->release(slot, held);
    workers->recycle(this);
  }

  Workers* workers = nullptr;
  std::size_t slot = 0;
  Generation* generation = nullptr;
  HandedOver* spareNext = nullptr;
};

Workers::Workers(asio::io_context& supervisor, std::size_t count, LineQueue& lines)
    : supervisor_(supervisor), lines_(lines) {
  if (count == 0) count = 1;
  cpus_ = allowedCpus();
  if (cpus_.size() < count) cpus_.clear();
  slots_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    slots_.emplace_back(supervisor_);
    slots_.back().current = startGeneration(i);
  }
}

Workers::~Workers() {
  slots_.clear();  // the generations end first, handing back the connections they hold
  retiring_.clear();
  for (HandedOver* spare = spares_.exchange(nullptr); spare != nullptr;)
    delete std::exchange(spare, spare->spareNext);
  while (ownSpares_ != nullptr) delete std::exchange(ownSpares_, ownSpares_->spareNext);
}

Workers::HandedOver* Workers::record() noexcept {
  if (ownSpares_ == nullptr) ownSpares_ = spares_.exchange(nullptr, std::memory_order_acquire);
  if (ownSpares_ == nullptr) return new (std::nothrow) HandedOver;
  HandedOver* const spare = ownSpares_;
  ownSpares_ = spare->spareNext;
  spareCount_.fetch_sub(1, std::memory_order_relaxed);
  return spare;
}

void Workers::recycle(HandedOver* connection) noexcept {
  if (spareCount_.fetch_add(1, std::memory_order_relaxed) >= kSpares) {
    spareCount_.fetch_sub(1, std::memory_order_relaxed);
    delete connection;
    return;
  }
  HandedOver* head = spares_.load(std::memory_order_relaxed);
  do {
    connection->spareNext = head;
  } while (!spares_.compare_exchange_weak(head, connection, std::memory_order_release,
                                          std::memory_order_relaxed));
}

std::unique_ptr<Workers::Generation> Workers::startGeneration(std::size_t index) {
  // A first generation starts on the worker's own CPU, so that the workers
  // start spread one to a CPU; a renewal starts where the generation it
  // replaces last ran, unless another worker is there now: the scheduler may
  // have moved two workers onto one CPU for a while, and starting there would
  // keep them together.
  const int own = cpus_.empty() ? -1 : cpus_[index];
  int cpu = own;
  if (index < slots_.size() && slots_[index].current != nullptr) {
    std::vector<int> taken;
    taken.reserve(slots_.size());
    for (std::size_t other = 0; other < slots_.size(); ++other) {
      const Generation* const generation = slots_[other].current.get();
      if (other == index || generation == nullptr) continue;
      const int last = generation->loop->lastCpu();
      taken.push_back(last >= 0 ? last : generation->cpu);
    }
    cpu = startCpu(slots_[index].current->loop->lastCpu(), own, cpus_, taken);
  }
  auto generation = std::make_unique<Generation>(++serials_, cpu, lines_);
  Generation& started = *generation;
  started.thread = std::thread([this, &started] { run(started); });
  return generation;
}

void Workers::run(Generation& generation) {
  if (generation.cpu >= 0) startOn(generation.cpu, cpus_);
  generation.loop->run();
  if (!generation.retiring) return;  // stopped by ~Generation, which joins
  // Retired: the loop holds no connection. Freeing it here, and then ending
  // the thread, returns the thread's cached blocks too before the trim.
  generation.loop.reset();
  try {
    asio::post(supervisor_, [this, serial = generation.serial] { finished(serial); });
  } catch (const std::bad_alloc&) {
    // Left unjoined until the workers end; the thread has nothing more to do.
  }
}

bool Workers::take(int fd, const PeerAddress& peer) noexcept {
  const std::size_t index = next_;
  next_ = next_ + 1 == slots_.size() ? 0 : next_ + 1;
  Slot& slot = slots_[index];
  Generation& generation = *slot.current;

  HandedOver* const connection = record();
  if (connection == nullptr) {
    writeNotice(lines_, peer);
    ::close(fd);
    return false;
  }
  if (const auto mark = slot.memory.taken(++generation.live)) generation.drainMark = *mark;
  connection->fd = fd;
  connection->peer = peer;
  connection->workers = this;
  connection->slot = index;
  connection->generation = &generation;
  // Only the descriptor and its peer cross threads: the generation's own
  // thread registers it with its epoll set, so that the supervisor's share
  // of a connection stays one accept4 and one hand-over.
  generation.loop->hand(connection);
  return true;
}

void Workers::release(std::size_t slot, Generation& generation) noexcept {
  const std::size_t left = --generation.live;
  if (static_cast<std::ptrdiff_t>(left) > generation.drainMark) return;
  if (generation.drainNoticed.exchange(true)) return;
  try {
    asio::post(supervisor_, [this, slot, serial = generation.serial] { review(slot, serial); });
  } catch (const std::bad_alloc&) {
    generation.drainNoticed = false;  // no memory for the notice: the next ticket to end tries
  }
}

void Workers::review(std::size_t slot, std::uint64_t serial) {
  Generation& generation = *slots_[slot].current;
  if (generation.serial != serial) return;  // that generation has been retired since
  // Cleared before the count is read: a connection that ends after this read
  // sends a notice of its own.
  generation.drainNoticed = false;
  reclaim(slot);
}

void Workers::reclaim(std::size_t index) {
  Slot& slot = slots_[index];
  Generation& generation = *slot.current;
  switch (slot.memory.review(generation.live, std::chrono::steady_clock::now())) {
    case Reclaim::none:
      return;
    case Reclaim::defer:
      if (slot.deferredArmed) return;
      slot.deferred.expires_at(slot.memory.nextReview());
      try {
        slot.deferred.async_wait([this, index](const asio::error_code&) {
          slots_[index].deferredArmed = false;
          reclaim(index);
        });
        slot.deferredArmed = true;
      } catch (const std::bad_alloc&) {
        // No memory for the timer: the next notice reviews again.
      }
      return;
    case Reclaim::renew:
      generation.drainMark = slot.memory.drainMark();
      // The Reclaimer trims once the old generation's thread has ended.
      if (renew(index)) return;
      break;  // the old generation goes on: trim instead
    case Reclaim::trim:
      generation.drainMark = slot.memory.drainMark();
      break;
  }
  reclaimer_.trim();
}

// Called with no connection on the current generation, none on its way to
// it, and none to come: only this thread hands connections over.
bool Workers::renew(std::size_t index) {
  Slot& slot = slots_[index];
  std::unique_ptr<Generation> next;
  try {
    retiring_.reserve(retiring_.size() + 1);  // so that the push below cannot throw
    next = startGeneration(index);
  } catch (const std::system_error&) {
    return false;  // no descriptors or thread to be had: the old generation goes on
  } catch (const std::bad_alloc&) {
    return false;
  }
  slot.current->retiring = true;
  slot.current->loop->stop();  // its run() returns; it holds no connection
  retiring_.push_back(std::move(slot.current));
  slot.current = std::move(next);
  slot.memory.renewed();
  return true;
}

void Workers::finished(std::uint64_t serial) {
  for (auto it = retiring_.begin(); it != retiring_.end(); ++it) {
    if ((*it)->serial != serial) continue;
    reclaimer_.joinAndTrim(std::move((*it)->thread));
    retiring_.erase(it);
    return;
  }
}

}  // namespace tessaril::server
