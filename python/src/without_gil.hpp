// Running a computation with the GIL released, when it is large enough to
// pay for that.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <utility>

namespace tessarilkex::python {

// compute() with the GIL released, so that other Python threads run
// meanwhile; its result is returned once the GIL is held again. compute must
// touch no Python object, and what it reads must not change while it runs.
template <typename Compute>
auto withoutGil(Compute&& compute) {
  pybind11::gil_scoped_release released;
  return std::forward<Compute>(compute)();
}

// The size of work, in bits of s-bit values passed over, below which a call
// keeps the GIL. Releasing and taking it back costs about 0.1 µs alone, a
// fifth of a call under 2^11 bits (about 0.5 µs); while another thread runs,
// each release hands it the GIL and taking it back waits for its next switch,
// which can stall the caller for milliseconds (python/bench/gil.py). From
// 2^15 bits (about 2 µs of work) the release costs a few percent and lets
// the other threads run.
// TESSARILKEX_PYTHON_RELEASE_GIL_FROM_BITS replaces it, for measuring.
#ifdef TESSARILKEX_PYTHON_RELEASE_GIL_FROM_BITS
inline constexpr std::uint64_t kReleaseGilFromBits = TESSARILKEX_PYTHON_RELEASE_GIL_FROM_BITS;
#else
inline constexpr std::uint64_t kReleaseGilFromBits = std::uint64_t{1} << 15;
#endif

// The bits passed over by `steps` rounds of work over s bits, saturating.
constexpr std::uint64_t workBits(std::int64_t s, std::uint64_t steps = 1) {
  if (s <= 0) return 0;
  const auto bits = static_cast<std::uint64_t>(s);
  return steps != 0 && bits > UINT64_MAX / steps ? UINT64_MAX : bits * steps;
}

// The rounds of work a revolve of `passes` makes: one per bit of the count.
constexpr std::uint64_t revolveSteps(std::uint64_t passes) {
  std::uint64_t steps = 1;
  for (; passes > 1; passes >>= 1) ++steps;
  return steps;
}

// compute() as withoutGil when `work` bits reach kReleaseGilFromBits, and
// holding the GIL below that.
template <typename Compute>
auto withoutGilWhenLarge(std::uint64_t work, Compute&& compute) {
  if (work < kReleaseGilFromBits) return std::forward<Compute>(compute)();
  return withoutGil(std::forward<Compute>(compute));
}

}  // namespace tessarilkex::python
