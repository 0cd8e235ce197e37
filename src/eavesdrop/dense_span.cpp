#include "eavesdrop/dense_span.hpp"

#include <m4ri/m4ri.h>

#include <climits>
#include <memory>
#include <new>

#include "agreement/stop_check.hpp"
#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

struct FreeMatrix {
  void operator()(mzd_t* m) const { mzd_free(m); }
};

}  // namespace

std::vector<mpz_class> denseSpan(std::uint64_t bits, std::uint64_t count, const RowFill& fill,
                                 const std::stop_token& stop) {
  if (bits == 0 || count == 0) return {};
  if (bits > INT_MAX || count > INT_MAX) throw std::bad_alloc();
  const std::uint64_t words = (bits + 63) / 64;
  // The matrix, as much again for the elimination's tables and copies of
  // blocks (measured peak: under 1.3 times the matrix), and M4RI's own
  // cache of freed blocks.
  room::checkRoomForBytes(2 * count * words * 8 + (std::uint64_t{16} << 20));
  const std::unique_ptr<mzd_t, FreeMatrix> matrix(
      mzd_init(static_cast<rci_t>(count), static_cast<rci_t>(bits)));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i % 256 == 0) throwIfStopped(stop);
    fill(i,
         std::span(reinterpret_cast<std::uint64_t*>(mzd_row(matrix.get(), static_cast<rci_t>(i))),
                   words));
  }
  throwIfStopped(stop);
  const auto rank = static_cast<std::uint64_t>(mzd_echelonize(matrix.get(), 0));
  throwIfStopped(stop);
  room::requireRoomForBasis(bits, rank);
  std::vector<mpz_class> basis(rank);
  for (std::uint64_t i = 0; i < rank; ++i) {
    const word* row = mzd_row(matrix.get(), static_cast<rci_t>(i));
    mpz_import(basis[i].get_mpz_t(), words, -1, sizeof(word), 0, 0, row);
  }
  return basis;
}

}  // namespace tessarilkex
