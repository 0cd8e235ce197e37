// Per-thread values that the calls convert their operands into (and make
// their results in, where the library can).
//
// A call's operands are large values made and freed on every call; freed,
// glibc gives their pages back to the system, and the next call's pay a page
// fault per 4 KiB to have them again, several times what converting them
// costs. Converted into values kept for the thread instead, they reuse the
// last call's memory: in a loop of calls at one size, no call maps memory
// for its operands.
//
// What a thread keeps, and why: the values the last call needed, at any
// size, since a loop at one size is what a script runs. Memory is given
// back
//   - when a call needs less than half of what a value holds (the loop moved
//     to smaller sizes: the next call's allocation is its own size, kept),
//   - when a value would hold more than a sixteenth of the address space the
//     process may have (RLIMIT_AS, or the machine's memory when unlimited),
//     so that what is kept never decides whether a later call fits,
//   - on every full collection (gc.collect(), or the collector's own
//     generation-2 runs), for the thread that runs it, and when the thread
//     ends.
#pragma once

#include <gmpxx.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessarilkex::python {

class OperandScratch {
 public:
  static constexpr std::size_t kCount = 3;
  // Values of up to this many bits are kept whatever the last call used:
  // at these sizes an allocation costs no page fault.
  static constexpr std::uint64_t kAlwaysKeptBits = std::uint64_t{1} << 17;

  // This thread's values, or fresh ones when this thread's are in use (a
  // call made while another runs on the same thread, from a finaliser say).
  OperandScratch();
  ~OperandScratch();
  OperandScratch(const OperandScratch&) = delete;
  OperandScratch& operator=(const OperandScratch&) = delete;

  mpz_class& operator[](std::size_t i) { return (*values_)[i]; }

  // Gives back what the calling thread keeps, unless a call of this thread
  // is using it. For the collector's callback.
  static void releaseKept();

  using Values = std::array<mpz_class, kCount>;
  // What a thread keeps.
  struct Kept {
    Values values;
    bool taken = false;
  };

 private:
  Values* values_;
  std::optional<Values> own_;                       // made only when the thread's are taken
  Kept* kept_;                                      // the thread's, when taken by this object
  std::array<std::uint64_t, kCount> heldBefore_{};  // the bits they held when taken
};

}  // namespace tessarilkex::python
