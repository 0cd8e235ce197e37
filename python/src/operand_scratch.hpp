// Per-thread values that the calls convert their operands into (and make
// their results in, where the library can).
//
// A call's operands are large values made and freed on every call; freed,
// glibc gives their pages back to the system, and the next call's pay a page
// fault per 4 KiB to have them again, several times what converting them
// costs. Converted into values kept for the thread instead, they reuse the
// last call's memory. What a thread keeps is bounded: a value of more than
// kKeptBits is let go when the call ends.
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
  // 4 MiB kept per value at most.
  static constexpr std::uint64_t kKeptBits = std::uint64_t{1} << 25;

  // This thread's values, or fresh ones when this thread's are in use (a
  // call made while another runs on the same thread, from a finaliser say).
  OperandScratch();
  ~OperandScratch();
  OperandScratch(const OperandScratch&) = delete;
  OperandScratch& operator=(const OperandScratch&) = delete;

  mpz_class& operator[](std::size_t i) { return (*values_)[i]; }

  using Values = std::array<mpz_class, kCount>;
  // What a thread keeps.
  struct Kept {
    Values values;
    bool taken = false;
  };

 private:
  Values* values_;
  std::optional<Values> own_;  // made only when the thread's are taken
  Kept* kept_;                 // the thread's, when taken by this object
};

}  // namespace tessarilkex::python
