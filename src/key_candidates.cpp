// The best passive eavesdropper at every size: the affine space of a
// party's possible final values given the two public values
// (docs/agreeing-sizes.md, Theorem W).
//
// With T(u, w) = (L^s + 1)u + S_s w and E = eavesdrop(d_A, d_B, s, p), a
// party's final value is fa_A = E + T(a_A, b_A) for 0 <= p <= s, and its
// secrets are any solution of L^p a + S_p b = d_A. So fa_A lies in
// E + T(x0) + T(ker D_p), x0 one solution; T(x0) lies in Im T, and
// T(ker D_p) is all of Im T = Im Φ(L) for 1 <= p <= s (Φ(y) = 1 + y + ...
// + y^(s-1), Φ(L)v = T(v, v)). For p = 0, d_A = a_A and b_A is free:
// fa_A = L^s d_B + d_A + S_s b_A. p < 0 is the same with s - p passes.
// For p > s no pass makes the final value, fa_A = d_B + a_A, and the a that
// some b completes to d_A are found by elimination.
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <system_error>
#include <string>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <tessarilkex/fscx.hpp>
#include <vector>

#include "echelon_basis.hpp"
#include "final_pass_count.hpp"
#include "fscx_words.hpp"

namespace tessarilkex {
namespace {

constexpr std::int64_t kLargestCandidateSize = std::int64_t{1} << 14;

using Column = std::function<mpz_class(const mpz_class& unit)>;

void poll(const std::stop_token& stop) {
  if (stop.stop_requested())
    throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                            "keyCandidates: stopped");
}

// The unit vector e_j.
mpz_class unit(std::int64_t j) {
  mpz_class e;
  mpz_setbit(e.get_mpz_t(), static_cast<mp_bitcnt_t>(j));
  return e;
}

void load(const words::Layout& layout, const mpz_class& x, std::span<words::Word> out) {
  words::load(layout, words::OperandWords(layout, x), out);
}

std::vector<mpz_class> basisOf(const EchelonBasis& basis) {
  std::vector<mpz_class> out(basis.rank());
  for (std::size_t i = 0; i < out.size(); ++i) words::store(basis.vector(i), out[i]);
  return out;
}

// A basis of the span of column(e_j), j = 0 .. s - 1, stopping once it has
// `rank` vectors.
std::vector<mpz_class> spanOfColumns(std::int64_t s, const Column& column, std::int64_t rank,
                                     const std::stop_token& stop) {
  const words::Layout layout(static_cast<std::uint64_t>(s));
  EchelonBasis basis(layout.bits, 0);
  std::vector<words::Word> v(layout.words);
  for (std::int64_t j = 0; j < s && static_cast<std::int64_t>(basis.rank()) < rank; ++j) {
    poll(stop);
    load(layout, column(unit(j)), v);
    basis.add(v, {});
  }
  return basisOf(basis);
}

// p > s: the a with L^p a + S_p b = dOwn for some b, as one solution and a
// basis of the a-parts of the kernel.
KeyCandidates withoutFinalPasses(const mpz_class& dOwn, const mpz_class& dPeer, std::int64_t s,
                                 std::int64_t p, const std::stop_token& stop) {
  const words::Layout layout(static_cast<std::uint64_t>(s));
  const auto passes = static_cast<std::uint64_t>(p);
  EchelonBasis images(layout.bits, layout.words);  // tagged with the a-part
  EchelonBasis kernel(layout.bits, 0);
  std::vector<words::Word> v(layout.words), tag(layout.words);
  for (const bool ofA : {true, false})
    for (std::int64_t j = 0; j < s; ++j) {
      poll(stop);
      const mpz_class e = unit(j);
      load(layout, ofA ? fscxRevolve(e, 0, passes, s) : fscxRevolve(0, e, passes, s), v);
      load(layout, ofA ? e : mpz_class(0), tag);
      if (!images.add(v, tag)) kernel.add(tag, {});
    }
  load(layout, dOwn, v);
  std::fill(tag.begin(), tag.end(), 0);
  images.reduce(v, tag);  // leaves v non-zero when no draw gives dOwn
  mpz_class a;
  words::store(tag, a);
  return {dPeer ^ a, basisOf(kernel)};
}

}  // namespace

KeyCandidates keyCandidates(const mpz_class& dOwn, const mpz_class& dPeer, std::int64_t s,
                            std::int64_t p, std::stop_token stop) {
  const std::uint64_t finalPasses = finalPassCount(s, p);
  // Every secret is 0: the final value is known.
  if (s <= 1) return {fscxRevolve(dPeer, 0, finalPasses, s), {}};
  const bool passesBoth = p >= 0 && p <= s;
  if (passesBoth && isAgreeingSize(s)) return {eavesdrop(dOwn, dPeer, s, p), {}};
  if (s > kLargestCandidateSize)
    throw std::length_error("keyCandidates: s exceeds " + std::to_string(kLargestCandidateSize));
  if (p > s) return withoutFinalPasses(dOwn, dPeer, s, p, stop);
  if (p >= 1) {
    // Φ(L)e = T(e, e) = fscxRevolve(e, e, s) + e.
    const Column phi = [s](const mpz_class& e) -> mpz_class {
      return fscxRevolve(e, e, std::uint64_t(s), s) ^ e;
    };
    return {eavesdrop(dOwn, dPeer, s, p), spanOfColumns(s, phi, agreementRank(s), stop)};
  }
  // p <= 0: d = a, and the s - p final passes add S_(s-p) b.
  const Column sum = [s, finalPasses](const mpz_class& e) -> mpz_class {
    return fscxRevolve(0, e, finalPasses, s);
  };
  const std::int64_t rank = p == 0 ? agreementRank(s) - (s % 3 == 0 ? 2 : 0) : s;
  return {fscxRevolve(dPeer, 0, finalPasses, s) ^ dOwn, spanOfColumns(s, sum, rank, stop)};
}

KeyCandidates keyCandidates(const mpz_class& dOwn, const mpz_class& dPeer, std::int64_t s,
                            std::int64_t p) {
  return keyCandidates(dOwn, dPeer, s, p, std::stop_token());
}

std::int64_t unknownKeyBits(std::int64_t s, std::int64_t p) {
  if (s <= 1) return 0;
  if (p >= 1 && p <= s) return agreementRank(s);
  if (p == 0) return agreementRank(s) - (s % 3 == 0 ? 2 : 0);
  return static_cast<std::int64_t>(keyCandidates(0, 0, s, p).basis.size());
}

bool isKeyCandidate(const mpz_class& value, const mpz_class& dOwn, const mpz_class& dPeer,
                    std::int64_t s, std::int64_t p) {
  const KeyCandidates candidates = keyCandidates(dOwn, dPeer, s, p);
  if (s >= 1 && value >= (mpz_class(1) << static_cast<mp_bitcnt_t>(s))) return false;
  const words::Layout layout(static_cast<std::uint64_t>(std::max<std::int64_t>(s, 1)));
  EchelonBasis basis(layout.bits, 0);
  std::vector<words::Word> v(layout.words);
  for (const mpz_class& b : candidates.basis) {
    load(layout, b, v);
    basis.add(v, {});
  }
  load(layout, mpz_class(value ^ candidates.offset), v);
  return basis.reduce(v, {});
}

}  // namespace tessarilkex
