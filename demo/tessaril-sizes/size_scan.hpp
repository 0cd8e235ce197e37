// The sizes from 2 up to a limit, decided one at a time in increasing order.
#pragma once

#include <cstdint>
#include <vector>

namespace tessaril {

// Decides s = 2, 3, ... by tessarilkex::isAgreeingSize, sharing the work the
// criterion's first half allows: L^s = 1 has one answer per odd part t of s,
// found once at s = 2t, and isAgreeingSize is asked only about the s whose odd
// part passed. Odd s never agree. Memory: one bit per odd part up to limit/2.
class SizeScan {
 public:
  explicit SizeScan(std::int64_t limit);

  // The largest size decided so far (1 before the first).
  std::int64_t decided() const { return s_; }
  bool done() const { return s_ >= limit_; }

  // Decides the next size and says whether it agrees. Call only while !done().
  bool decideNext();

 private:
  std::int64_t limit_;
  std::int64_t s_ = 1;
  std::vector<bool> oddPartPasses_;  // at (t - 1) / 2 for odd t, set when s = 2t is decided
};

}  // namespace tessaril
