#include "workers.hpp"

#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <exception>
#include <new>
#include <system_error>

#include "echo_task.hpp"
#include "notice.hpp"

namespace server {

struct Workers::Generation {
  // Throws std::system_error when the reactor's descriptors cannot be had.
  explicit Generation(std::uint64_t number)
      : serial(number),
        context(std::make_unique<asio::io_context>()),
        work(context->get_executor()) {
    // A socket object makes the io_context open its reactor now, on this
    // thread where a failure is handled, rather than with the first connection.
    Socket reactorNow(*context);
  }
  // Only a generation whose start failed part-way, or the workers' own end,
  // destroys one whose thread runs: it is stopped and joined here.
  ~Generation() {
    if (!thread.joinable()) return;
    if (!retiring) context->stop();
    thread.join();
  }

  const std::uint64_t serial;
  std::unique_ptr<asio::io_context> context;  // freed by its own thread once retired
  asio::executor_work_guard<Executor> work;   // keeps run() going until retired
  // Connections handed over and not yet ended: counted up by the supervisor
  // before the hand-over, down by each connection's Ticket.
  std::atomic<std::size_t> live{0};
  // A Ticket that leaves `live` at or below this tells the supervisor (-1: none does).
  std::atomic<std::ptrdiff_t> drainMark{-1};
  std::atomic<bool> drainNoticed{false};  // a notice is on its way; no second one
  std::atomic<bool> retiring{false};      // set before `work` is released
  std::thread thread;
};

struct Workers::Slot {
  explicit Slot(asio::io_context& supervisor) : deferred(supervisor.get_executor()) {}
  std::unique_ptr<Generation> current;
  MemoryPolicy memory;
  Timer deferred;  // a review that came less than kReclaimInterval after the last
  bool deferredArmed = false;
};

// A connection's share of its generation's live count, given back when the
// echo task that holds it ends (or when the connection never got one).
class Workers::Ticket {
 public:
  Ticket(Workers& workers, std::size_t slot, Generation& generation)
      : workers_(&workers), slot_(slot), generation_(&generation) {}
  Ticket(Ticket&& other) noexcept
      : workers_(other.workers_), slot_(other.slot_), generation_(other.generation_) {
    other.generation_ = nullptr;
  }
  Ticket& operator=(Ticket&&) = delete;
  ~Ticket() {
    if (generation_ != nullptr) workers_->release(slot_, *generation_);
  }

 private:
  Workers* workers_;
  std::size_t slot_;
  Generation* generation_;
};

Workers::Workers(asio::io_context& supervisor, std::size_t count, asio::ip::tcp protocol,
                 LineQueue& lines)
    : supervisor_(supervisor), protocol_(protocol), lines_(lines) {
  if (count == 0) count = 1;
  slots_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    slots_.emplace_back(supervisor_);
    slots_.back().current = startGeneration();
  }
}

Workers::~Workers() = default;

std::unique_ptr<Workers::Generation> Workers::startGeneration() {
  auto generation = std::make_unique<Generation>(++serials_);
  Generation& started = *generation;
  started.thread = std::thread([this, &started] { run(started); });
  return generation;
}

void Workers::run(Generation& generation) {
  for (;;) {
    try {
      generation.context->run();
      break;
    } catch (const std::bad_alloc&) {
      // A handler that ran out of memory took its own connection with it (its
      // ticket and socket are released as the exception passes); the others
      // go on. run() may be called again after a handler threw.
    }
  }
  if (!generation.retiring) return;  // stopped by ~Generation, which joins
  // Retired: nothing is left on the io_context. Freeing it here, on the
  // thread that allocated its records, and then ending the thread returns
  // the thread's cached blocks too before the trim.
  generation.context.reset();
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

  if (const auto mark = slot.memory.taken(++generation.live)) generation.drainMark = *mark;

  // Only the raw descriptor crosses threads: the generation's own thread
  // registers it with its reactor, so that the supervisor's share of a
  // connection stays one accept4 and one post.
  try {
    asio::post(*generation.context,
               [this, &generation, fd, peer, ticket = Ticket(*this, index, generation)]() mutable {
                 start(generation, fd, peer, std::move(ticket));
               });
  } catch (const std::bad_alloc&) {
    // The handler and its ticket are gone already, the live count with them.
    writeNotice(lines_, peer);
    ::close(fd);
    return false;
  }
  return true;
}

void Workers::start(Generation& generation, int fd, const PeerAddress& peer, Ticket ticket) {
  Socket socket(*generation.context);
  asio::error_code error;
  try {
    socket.assign(protocol_, fd, error);
  } catch (const std::bad_alloc&) {
    // No memory for the reactor's record, which is made before the descriptor is added.
    error = asio::error::no_memory;
  }
  if (error) {
    // The reactor could not take the descriptor (out of memory or of epoll
    // watches): the connection ends at once, with its notice as any other.
    writeNotice(lines_, peer);
    ::close(fd);
    return;
  }
  try {
    asio::co_spawn(*generation.context, echo(std::move(socket), peer, lines_),
                   [ticket = std::move(ticket)](const std::exception_ptr&) {});
  } catch (const std::bad_alloc&) {
    writeNotice(lines_, peer);  // no memory for the task: the connection ends at once
  }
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
  // Cleared before the count is read: a Ticket that ends after this read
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
    next = startGeneration();
  } catch (const std::system_error&) {
    return false;  // no descriptors or thread to be had: the old generation goes on
  } catch (const std::bad_alloc&) {
    return false;
  }
  slot.current->retiring = true;
  slot.current->work.reset();  // its run() returns once the last handler is done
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

}  // namespace server
