// The workers and their lifetimes: connections handed over, memory given back.
#pragma once

#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "executor.hpp"
#include "line_queue.hpp"
#include "memory_policy.hpp"
#include "peer_address.hpp"
#include "reclaimer.hpp"

namespace tessaril::server {

// One worker per usable CPU, owned by the supervisor: the main thread's event
// loop, which alone hands connections over and decides when a worker's
// current generation (one EchoLoop and the one thread that runs it) is
// replaced. Only a generation's own thread registers, reads, writes or
// closes its sockets. The first generations start one to a CPU (worker i on
// the i-th CPU of the process's affinity mask) and a renewal's thread starts
// on the CPU where the generation it replaces last ran, or, when another
// worker is there now, on a CPU no other worker holds (startCpu), so that
// renewal never puts two workers on one CPU; from there the scheduler may
// move a worker away from a CPU that other work crowds.
//
// Memory after load: glibc keeps small freed blocks cached per thread until
// the thread ends. A connection whose end
// leaves its worker at the drain mark (a quarter of the peak) sends the
// supervisor a notice, and the worker's MemoryPolicy decides: a trim, a timer
// that defers the review to a second after the last, or a new generation,
// where the old one finishes, frees its records on its own thread and ends,
// and the Reclaimer joins that thread and trims.
//
// Out of memory: a connection whose hand-over, registration or buffer cannot
// be had is closed with its notice; nothing on a worker's thread throws or
// allocates but a connection's buffer (with new(nothrow)). A trim or a
// renewal that cannot be set up is left for the next one.
class Workers {
 public:
  // `count` workers (at least one), each with its first generation running;
  // `supervisor` is the main thread's event loop and `lines` the notices'
  // way out. Throws std::system_error when the
  // descriptors or threads cannot be had, std::bad_alloc without memory; what
  // was started by then is stopped and joined first.
  Workers(asio::io_context& supervisor, std::size_t count, LineQueue& lines);
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers();

  // Hands `fd` (a non-blocking connected socket) to the next worker in turn:
  // counts it live there, then puts it in the worker's inbox. False when
  // there was no memory for the hand-over: the connection is then closed,
  // with its notice. From the supervisor's thread only. Cost: one small
  // allocation, atomic operations and at most one eventfd write; never
  // waits and never throws.
  bool take(int fd, const PeerAddress& peer) noexcept;

 private:
  struct Generation;
  struct Slot;
  struct HandedOver;

  // Records of ended connections kept for the next hand-overs, so that a
  // connection ended for want of memory leaves its record for the next one.
  static constexpr std::size_t kSpares = 64;

  std::unique_ptr<Generation> startGeneration(std::size_t index);  // for slot `index`
  void run(Generation& generation);                                // a generation's thread
  void release(std::size_t slot,
               Generation& generation) noexcept;        // a connection's end, any thread
  HandedOver* record() noexcept;                        // a spare or a new one; null without memory
  void recycle(HandedOver* connection) noexcept;        // any thread
  void review(std::size_t slot, std::uint64_t serial);  // the supervisor's answer to a notice
  void reclaim(std::size_t index);
  bool renew(std::size_t index);
  void finished(std::uint64_t serial);  // a retired generation's thread is at its end

  asio::io_context& supervisor_;
  std::vector<int> cpus_;  // the process's CPUs, worker i's first at i; empty when unknown
  LineQueue& lines_;
  Reclaimer reclaimer_;                       // before the generations, whose threads it joins
  std::atomic<HandedOver*> spares_{nullptr};  // pushed by any thread, taken by the supervisor
  std::atomic<std::size_t> spareCount_{0};
  HandedOver* ownSpares_ = nullptr;  // the supervisor's, taken from spares_ at once
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<Generation>> retiring_;  // finishing; their threads not joined yet
  std::size_t next_ = 0;                               // the slot that takes the next connection
  std::uint64_t serials_ = 0;                          // generations started so far
};

}  // namespace tessaril::server
