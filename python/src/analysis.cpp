// agreement_rank, agreement_probability and key_candidates: the exchange
// analysed at every size.
#include <pybind11/pybind11.h>

#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>

#include "arguments.hpp"
#include "bindings.hpp"
#include "integers.hpp"
#include "vectorcall.hpp"
#include "without_gil.hpp"

namespace tessarilkex::python {

namespace py = pybind11;

namespace {

// Below these sizes the calls are quicker than handing the GIL over: the
// rank's gcd costs about t^2 / 64 bit operations, the candidates'
// elimination about s^3 / 64.
constexpr std::int64_t kRankWithoutGilFrom = std::int64_t{1} << 12;
constexpr std::int64_t kCandidatesWithoutGilFrom = 256;

template <typename Compute>
auto withoutGilFrom(std::int64_t s, std::int64_t from, Compute&& compute) {
  if (s < from) return compute();
  return withoutGil(std::forward<Compute>(compute));
}

}  // namespace

void addAnalysis(py::module_& module) {
  addFunction<1>(
      module, "agreement_rank", {"s"},
      [](py::handle s) {
        const std::int64_t bits = toInt64(s, "s");
        return withoutGilFrom(bits, kRankWithoutGilFrom, [&] { return agreementRank(bits); });
      },
      R"(agreement_rank(s: int) -> int

The rank r of the map T(u, w) = (L^s + 1)u + S_s w, L = fscx(., 0, s), whose
kernel holds the differences of the two parties' draws on which they agree
(for any p with 0 <= p <= s). 0 exactly at the agreeing sizes; 1 at s = 2,
14, 62, ...; 5 at 6 and 30. 0 for s <= 1.

Cost: one gcd of two polynomials of degree up to the odd part t of s; at
once when t = 2^j - 1 with j odd. Raises TypeError for a non-int,
OverflowError outside the signed 64-bit range, ValueError when t exceeds
2**18 and is not of that form ("agreementRank: the odd part of s exceeds
262144").)");

  addFunction<1>(
      module, "agreement_probability", {"s"},
      [](py::handle s) {
        const std::int64_t bits = toInt64(s, "s");
        return withoutGilFrom(bits, kRankWithoutGilFrom,
                              [&] { return agreementProbability(bits); });
      },
      R"(agreement_probability(s: int) -> float

The exact probability, rounded to a float, that two records of size s (and
any p with 0 <= p <= s) reach the same final value, for the records' draws:
about 2**-agreement_rank(s). 1.0 at the agreeing sizes and for s <= 1,
5/9 at s = 2, just above 1/2 at 14 and 62, about 1/32 at 6 and 30.

Cost and errors: those of agreement_rank(s).)");

  addFunction<4>(
      module, "key_candidates", {"d_own", "d_peer", "s", "p"},
      [](py::handle d_own, py::handle d_peer, py::handle s, py::handle p) {
        const mpz_class own = toMpz(d_own, "d_own");
        const mpz_class peer = toMpz(d_peer, "d_peer");
        const std::int64_t bits = toInt64(s, "s");
        const std::int64_t pub = toInt64(p, "p");
        const KeyCandidates candidates = withoutGilFrom(
            bits, kCandidatesWithoutGilFrom, [&] { return keyCandidates(own, peer, bits, pub); });
        py::list basis;
        for (const mpz_class& v : candidates.basis) basis.append(toInt(v));
        return py::make_tuple(toInt(candidates.offset), basis);
      },
      R"(key_candidates(d_own: int, d_peer: int, s: int, p: int) -> tuple[int, list[int]]

What an eavesdropper who saw both public values knows of one party's
final value: (offset, basis) such that the fa of the party whose public
value is d_own (and who received d_peer) is offset XORed with the XOR of
some of the basis values, for every draw that gives d_own. The basis is
linearly independent and as small as the public values allow:
agreement_rank(s) values for 1 <= p <= s (two fewer for p = 0 when 3
divides s), whether or not the parties agree; empty at an agreeing size,
where offset is eavesdrop(d_own, d_peer, s, p). Exact for p outside 0..s
and s <= 1 too.

Cost: about s**2 * r / 64 bit operations (a tenth of a second at s = 4096).
Raises TypeError for a non-int argument, OverflowError for s or p outside
the signed 64-bit range, ValueError beyond s = 16384 other than at agreeing
sizes with 0 <= p <= s ("keyCandidates: s exceeds 16384").)");
}

}  // namespace tessarilkex::python
