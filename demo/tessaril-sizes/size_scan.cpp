/*
 * Takes sizes strictly in increasing order, since the verdict stored at s = 2t is what 4t, 8t and
 * so on read back.
 */
#include "size_scan.hpp"

#include <bit>
#include <tessarilkex/agreement.hpp>

namespace tessaril {

SizeScan::SizeScan(std::int64_t limit)
    : limit_(limit), oddPartPasses_(static_cast<std::size_t>(limit > 2 ? limit / 4 + 1 : 1)) {}

bool SizeScan::decideNext() {
  const std::int64_t s = ++s_;
  if (s % 2 != 0) return false;
  const auto zeros = std::countr_zero(static_cast<std::uint64_t>(s));
  // For s = 12, zeros is 2 and the odd part 3, giving slot 1.
  const auto slot = static_cast<std::size_t>(((s >> zeros) - 1) / 2);
  if (zeros == 1) oddPartPasses_[slot] = tessarilkex::revolvesToIdentity(s);
  return oddPartPasses_[slot] && tessarilkex::isAgreeingSize(s);
}

}  // namespace tessaril
