// The exchange analysed at every size: agreement_rank and its parts, the
// odds of agreement, and what an eavesdropper knows (key_candidates,
// unknown_key_bits, is_key_candidate).
#include <pybind11/pybind11.h>

#include <chrono>
#include <system_error>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <thread>

#include "arguments.hpp"
#include "bindings.hpp"
#include "integers.hpp"
#include "interruptible.hpp"
#include "vectorcall.hpp"
#include "without_gil.hpp"

namespace tessarilkex::python {

namespace py = pybind11;

namespace {

// Below these sizes the calls are quicker than handing the GIL over: the
// rank's gcd costs about t^2 / 64 bit operations, the candidates'
// elimination about s^3 / 64.
constexpr std::int64_t kRankWithoutGilFrom = std::int64_t{1} << 12;
// Both bounds stand for the same amount of work: 4096^2 / 64 (for t near s) and 256^3 / 64 are
// each 2^18 = 262144 bit operations.
constexpr std::int64_t kCandidatesWithoutGilFrom = 256;

// Runs compute in place when s is below from and through withoutGil otherwise, and returns its
// result either way. Since the GIL may be gone while it runs, compute must touch no Python object:
// callers read their arguments before and build Python results after. Both returns must have one
// type, as the return type is deduced.
template <typename Compute>
auto withoutGilFrom(std::int64_t s, std::int64_t from, Compute&& compute) {
  // The bound itself goes without the GIL: with from = 4096, s = 4095 runs in place and 4096 does
  // not. Zero and negative sizes run in place too.
  if (s < from) return compute();
  return withoutGil(std::forward<Compute>(compute));
}

}  // namespace

// Each body keeps one order: turn the handles into C++ values, compute on those alone, then hand
// back or build the result. The number given to addFunction matches both the list of parameter
// names and the handles the body takes, so a new parameter changes all three.
void addAnalysis(py::module_& module) {
  addFunction<1>(
      module, "agreement_rank", {"s"},
      [](py::handle s) {
        // Read here and not inside the lambda below, because toInt64 needs the GIL and may raise.
        const std::int64_t bits = toInt64(s, "s");
        return withoutGilFrom(bits, kRankWithoutGilFrom, [&] { return agreementRank(bits); });
      },
      R"(agreement_rank(s: int) -> int

The rank r of the map T(u, w) = (L^s + 1)u + S_s w, L = fscx(., 0, s), whose
kernel holds the differences of the two parties' draws on which they agree
(for any p with 0 <= p <= s). 0 exactly at the agreeing sizes; 1 at s = 2,
14, 62, ...; 5 at 6 and 30. 0 for s <= 1.

Cost: that of the library's agreementRank: a closed form or a computation
of small degree for most s (at once when t = 2^j - 1 with j odd, t the odd
part of s), a gcd of polynomials of degree up to t otherwise. Raises
TypeError for a non-int, OverflowError outside the signed 64-bit range,
ValueError where no method decides within the library's bound (its
message names s and why): never a wrong answer.)");

  addFunction<1>(
      module, "agreement_probability", {"s"},
      [](py::handle s) {
        const std::int64_t bits = toInt64(s, "s");
        // Uses the rank's bound because the cost is the rank's.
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
        // The arguments are converted in the order of the signature, so when several are bad the
        // error names the first. From here on the computation reads only these C++ values and no
        // Python int.
        const mpz_class own = toMpz(d_own, "d_own");
        const mpz_class peer = toMpz(d_peer, "d_peer");
        const std::int64_t bits = toInt64(s, "s");
        const std::int64_t pub = toInt64(p, "p");
        // Small spaces take less than starting the watch does.
        const KeyCandidates candidates =
            bits < kCandidatesWithoutGilFrom
                ? keyCandidates(own, peer, bits, pub)
                : interruptibly([&](std::stop_token stop) {
                    // The lambda captures by reference, so own, peer, bits and pub must outlive
                    // it; they are locals of this call, which waits for the result. The token is
                    // how the computation learns that it should stop; the short branch above
                    // passes none.
                    return keyCandidates(own, peer, bits, pub, std::move(stop));
                  });
        // Built only now, as making Python objects needs the GIL. The values keep the order of
        // candidates.basis, and an empty basis still gives a list, so the result is a pair in
        // every case.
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

Cost: that of the library's keyCandidates: for 0 <= p <= s a gcd and a few
products of polynomials of degree s, then the basis (r rotations of one
value); for p outside 0..s a dense elimination of s or 2s rows of s bits.
Ctrl-C stops it within a second (KeyboardInterrupt). Raises TypeError for a
non-int argument, OverflowError for s or p outside the signed 64-bit
range, ValueError where agreement_rank(s) does, MemoryError where the
space does not fit.)");

  addFunction<1>(
      module, "_stoppable_wait", {"seconds"},
      [](py::handle seconds) {
        // A duration<double> counts seconds, fractions included: 0.25 is 250 ms. The cast reads a
        // Python object, so it comes before the wait starts.
        const std::chrono::duration<double> length(py::cast<double>(seconds));
        return interruptibly([length](std::stop_token stop) {
          // With a length of zero or less, end is already reached at the first test, and the wait
          // returns true without sleeping or looking at the token.
          const auto end = std::chrono::steady_clock::now() + length;
          while (std::chrono::steady_clock::now() < end) {
            // Looked at before each sleep, so a request made during one is noticed when that sleep
            // ends, unless the time has run out by then.
            if (stop.stop_requested()) {
              // A stop leaves by exception and not by returning false, so a result of True means
              // that the whole length has passed.
              throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                                      "_stoppable_wait: stopped");
            }
            // The length is rounded up to whole sleeps: 0.025 s takes three of them, about 30 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          return true;
        });
      },
      R"(_stoppable_wait(seconds: float) -> bool

For the tests: a computation of `seconds` that looks at its stop token every
10 ms, run as key_candidates runs its long ones, so that Ctrl-C raises
KeyboardInterrupt. True when it ran to the end.)");

  addFunction<2>(
      module, "unknown_key_bits", {"s", "p"},
      [](py::handle s, py::handle p) {
        const std::int64_t bits = toInt64(s, "s");
        const std::int64_t pub = toInt64(p, "p");
        // The bound looks at s alone, whatever p is.
        return withoutGilFrom(bits, kRankWithoutGilFrom, [&] { return unknownKeyBits(bits, pub); });
      },
      R"(unknown_key_bits(s: int, p: int) -> int

How many bits of a party's final value an eavesdropper who saw both public
values lacks: the length of key_candidates(...)[1] for every s and p,
whatever the public values. agreement_rank(s) for 1 <= p <= s, two fewer
for p = 0 when 3 divides s, 0 at the agreeing sizes and for s <= 1.

Cost: that of agreement_rank(s) for 0 <= p <= s; a power and a gcd of
polynomials of degree up to the odd part of s outside. Makes no value of
s bits. Raises TypeError for a non-int, OverflowError outside the signed
64-bit range, ValueError where the library decides no answer (its message
names s and why).)");

  addFunction<5>(
      module, "is_key_candidate", {"value", "d_own", "d_peer", "s", "p"},
      [](py::handle value, py::handle d_own, py::handle d_peer, py::handle s, py::handle p) {
        const mpz_class candidate = toMpz(value, "value");
        const mpz_class own = toMpz(d_own, "d_own");
        const mpz_class peer = toMpz(d_peer, "d_peer");
        const std::int64_t bits = toInt64(s, "s");
        const std::int64_t pub = toInt64(p, "p");
        // Takes the candidates' bound and not the rank's, because for p outside 0..s the cost is
        // that of key_candidates: s = 300 already gives up the GIL here, while the rank calls keep
        // it up to 4095.
        return withoutGilFrom(bits, kCandidatesWithoutGilFrom,
                              [&] { return isKeyCandidate(candidate, own, peer, bits, pub); });
      },
      R"(is_key_candidate(value: int, d_own: int, d_peer: int, s: int, p: int) -> bool

Whether value lies in the space key_candidates(d_own, d_peer, s, p)
describes, answered without building its basis: for 0 <= p <= s one
product of polynomials of degree s. A value of 2**s or more never does.

Cost: O(s log s) word operations for 0 <= p <= s; outside 0..s as
key_candidates. Errors: those of key_candidates.)");

  addFunction<1>(
      module, "agreement_log2_probability", {"s"},
      [](py::handle s) {
        const std::int64_t bits = toInt64(s, "s");
        // odds holds plain numbers, so it can be filled without the GIL; the tuple is made
        // afterwards.
        const Log2Probability odds = withoutGilFrom(bits, kRankWithoutGilFrom,
                                                    [&] { return agreementLog2Probability(bits); });
        // The exponent comes first. At s = 2 the probability 5/9 is 10/9 * 2^-1, which gives (-1,
        // 1.111...).
        return py::make_tuple(odds.exponent, odds.mantissa);
      },
      R"(agreement_log2_probability(s: int) -> tuple[int, float]

The probability of agreement_probability(s) at every size, as
(exponent, mantissa) with P = mantissa * 2**exponent and
1 <= mantissa < 2, where the float underflows (2**-2049 at s = 4095):
math.log2(mantissa) + exponent is its log2. (0, 1.0) at the agreeing
sizes and for s <= 1.

Cost and errors: those of agreement_rank(s).)");

  addFunction<1>(
      module, "agreement_ranks", {"s"},
      [](py::handle s) {
        const std::int64_t bits = toInt64(s, "s");
        // One call yields all three ranks, so they belong to the same s and the bound is applied
        // once.
        const AgreementRanks ranks =
            withoutGilFrom(bits, kRankWithoutGilFrom, [&] { return agreementRanks(bits); });
        // The tuple carries no field names: callers tell the ranks apart by position, so this
        // order is part of the interface.
        return py::make_tuple(ranks.whole, ranks.powerPlusOne, ranks.sum);
      },
      R"(agreement_ranks(s: int) -> tuple[int, int, int]

(r, rank of L^s + 1, rank of S_s): agreement_rank(s) and the ranks of the
two halves of the map T(u, w) = (L^s + 1)u + S_s w, from which the odds of
agreement are made. All 0 for s <= 1.

Cost and errors: those of agreement_rank(s).)");
}

}  // namespace tessarilkex::python
