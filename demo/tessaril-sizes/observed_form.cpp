#include "observed_form.hpp"

#include <bit>

namespace tessaril {

bool hasObservedForm(std::int64_t s) {
  if (s < 4) return false;
  const auto size = static_cast<std::uint64_t>(s);
  const int k = std::countr_zero(size);
  const std::uint64_t t = size >> k;
  // t + 1 = 2^j; t < 2^63 here, so t + 1 does not wrap.
  return k >= 2 && std::has_single_bit(t + 1) && std::countr_zero(t + 1) % 2 == 1;
}

}  // namespace tessaril
