#include "agreeing_sizes.hpp"

#include <algorithm>

namespace tessaril {

std::vector<std::int64_t> agreeingSizesUpTo(std::int64_t limit) {
  std::vector<std::int64_t> sizes;
  // 2^k * (2^j - 1) < 2^(k+j), so k + j <= 63 keeps every value in range;
  // k + j = 64 gives 2^64 - 2^k, beyond 2^63 - 1 for every k <= 62.
  for (int j = 1; j < 63; j += 2) {
    const std::int64_t oddPart = (std::int64_t{1} << j) - 1;
    for (int k = 2; k + j <= 63; ++k) {
      const std::int64_t s = oddPart << k;
      if (s > limit) break;
      sizes.push_back(s);
    }
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

}  // namespace tessaril
