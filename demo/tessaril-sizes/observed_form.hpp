// The form the agreeing sizes have shown so far, to compare a scan with.
#pragma once

#include <cstdint>

namespace tessaril {

// s = 2^k * (2^j - 1) with k >= 2 and j >= 1 odd: 4, 8, 16, 28, 32, 56, ...
// An observation, not a theorem: L^s = 1 is proven for these s, the vanishing
// sum is not, and nothing proves that no other s agrees. Cost: O(1).
bool hasObservedForm(std::int64_t s);

}  // namespace tessaril
