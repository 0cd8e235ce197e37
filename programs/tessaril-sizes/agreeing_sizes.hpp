// The agreeing sizes in increasing order, from their closed form
// s = 2^k * (2^j - 1), k >= 2, j odd.
#pragma once

#include <cstdint>
#include <vector>

namespace tessaril {

// Every agreeing size from 2 up to limit, in increasing order: at most 961
// values, as many as there are such s below 2^63.
// Cost: O(961 log 961); no size is tried in turn.
std::vector<std::int64_t> agreeingSizesUpTo(std::int64_t limit);

}  // namespace tessaril
