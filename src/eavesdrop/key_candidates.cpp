// The best passive eavesdropper at every size: the affine space of a
// party's possible final values given the two public values
// (docs/agreeing-sizes.md, Theorems W, C and U).
//
// With T(u, w) = (L^s + 1)u + S_s w and E = eavesdrop(d_A, d_B, s, p), a
// party's final value is fa_A = E + T(a_A, b_A) for 0 <= p <= s, and its
// secrets are any solution of L^p a + S_p b = d_A. So fa_A lies in
// E + T(ker D_p) + Im T, which is E + Im Φ(L) for 1 <= p <= s
// (Φ(y) = 1 + y + ... + y^(s-1)); for p = 0, d_A = a_A and b_A is free:
// fa_A = L^s d_B + d_A + S_s b_A. Both spaces are described by polynomials
// (candidate_code.hpp). p < 0 is p = 0 with s - p passes: the image of
// S_(s-p). For p > s no pass makes the final value, fa_A = d_B + a_A, and
// the a that some b completes to d_A are a0 + Im S_p + (the pieces where L
// is nilpotent), a0 = L^-p d_A on the others.
#include <algorithm>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <tessarilkex/fscx.hpp>
#include <vector>

#include "agreement/gf2x_values.hpp"
#include "agreement/size_split.hpp"
#include "agreement/stop_check.hpp"
#include "eavesdrop/candidate_code.hpp"
#include "eavesdrop/dense_span.hpp"
#include "eavesdrop/echelon_basis.hpp"
#include "fscx/final_pass_count.hpp"
#include "fscx/fscx_words.hpp"
#include "room_for_values.hpp"

namespace tessarilkex {
namespace {

// NTL ends the process when it finds no memory, so room for its
// polynomials of s bits is checked first: the operands, the products
// (twice as long), a modulus's precomputed powers and the temporaries of
// gf2x's multiplication, counted generously.
constexpr unsigned kPolynomialsOfSize = 16;

// x^-1 + 1 + x modulo x^s - 1.
NTL::GF2X mOf(std::uint64_t s) {
  NTL::GF2X m(0, 1);  // x^-1 = x^(s-1) and x coincide at s = 2
  m += NTL::GF2X(static_cast<long>(s - 1), 1);
  m += NTL::GF2X(1, 1);
  return m;
}

// 1 + y + ... + y^(count - 1) modulo the modulus, by doubling.
NTL::GF2X geometricSum(const NTL::GF2X& y, std::uint64_t count, const NTL::GF2XModulus& modulus) {
  NTL::GF2X sum, power(1);  // sum of the first c powers, y^c
  for (int bit = 63; bit >= 0; --bit) {
    NTL::MulMod(sum, sum, power + 1, modulus);
    NTL::SqrMod(power, power, modulus);
    if ((count >> bit) & 1) {
      NTL::MulMod(sum, sum, y, modulus);
      sum += 1;
      NTL::MulMod(power, power, y, modulus);
    }
  }
  return sum;
}

void copyWords(const NTL::GF2X& f, std::span<std::uint64_t> row) {
  const long n = std::min<long>(f.xrep.length(), static_cast<long>(row.size()));
  for (long i = 0; i < n; ++i) row[static_cast<std::size_t>(i)] = f.xrep[i];
}

KeyCandidates fromSpace(mpz_class offset, const code::Space& space, const std::stop_token& stop) {
  KeyCandidates candidates{std::move(offset), code::basisOf(space, stop), {}};
  if (space.cyclic) candidates.generator = gf2x::toValue(space.generator);
  return candidates;
}

// The image of S_n: where it is an ideal or symmetric, from the code; on
// the pieces of `rest` the code's multiples there and S_n applied to the
// values x^i C (C = (x^s - 1) / rest) that represent the rest modulo them,
// reduced modulo the generator and eliminated densely. S_n = C_e + R C_o
// for the circulants of c_e = m^2 + m^4 + ... and c_o = m + m^3 + ... (the
// even powers of L are M^(2i), the odd ones R M^(2i+1)), so
// S_n(x^i C) = x^i (c_e C) + x^-i R(c_o C).
KeyCandidates imageOfSum(mpz_class offset, std::uint64_t s, std::uint64_t n, bool withNilpotent,
                         const std::stop_token& stop) {
  const code::SumImage image = code::imageOfSum(s, n, withNilpotent);
  throwIfStopped(stop);
  if (NTL::deg(image.rest) <= 0) return fromSpace(std::move(offset), image.ideal, stop);
  const NTL::GF2XModulus modulus(gf2x::cycle(s));
  const NTL::GF2X m = mOf(s);
  NTL::GF2X square;
  NTL::SqrMod(square, m, modulus);
  NTL::GF2X even, odd;
  NTL::MulMod(even, square, geometricSum(square, n / 2, modulus), modulus);
  NTL::MulMod(odd, m, geometricSum(square, n - n / 2, modulus), modulus);
  const NTL::GF2X multiplier = gf2x::cycle(s) / image.rest;
  NTL::MulMod(even, even, multiplier, modulus);
  NTL::MulMod(odd, odd, multiplier, modulus);
  const NTL::GF2X oddReversed = gf2x::reversal(odd, s);
  throwIfStopped(stop);
  const NTL::GF2X& generator = image.ideal.generator;
  const NTL::GF2XModulus byGenerator(generator);
  const RowFill fill = [&](std::uint64_t i, std::span<std::uint64_t> row) {
    copyWords(
        (gf2x::rotate(even, i, s) + gf2x::rotate(oddReversed, (s - i % s) % s, s)) % byGenerator,
        row);
  };
  const auto representatives =
      static_cast<std::uint64_t>(NTL::deg(NTL::GCD(generator, image.rest)));
  std::vector<mpz_class> rest =
      denseSpan(static_cast<std::uint64_t>(NTL::deg(generator)), representatives, fill, stop);
  KeyCandidates candidates = fromSpace(std::move(offset), image.ideal, stop);
  candidates.generator = 0;
  candidates.basis.insert(candidates.basis.end(), std::make_move_iterator(rest.begin()),
                          std::make_move_iterator(rest.end()));
  return candidates;
}

mpz_class lowBits(const mpz_class& v, std::uint64_t s) {
  mpz_class low;
  mpz_fdiv_r_2exp(low.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(s));
  return low;
}

// p > s: one a that some b completes to dOwn, L^-p dOwn on the pieces where
// L is invertible (modulo `invertible`), 0 on the others.
mpz_class oneSecret(const mpz_class& dOwn, std::uint64_t s, std::uint64_t p,
                    const NTL::GF2X& invertible) {
  const NTL::GF2XModulus modulus(invertible);
  NTL::GF2X d = gf2x::fromValue(lowBits(dOwn, s));
  if (p % 2 == 1) d = gf2x::reversal(d, s);  // L^-p = M^-p R for odd p
  NTL::GF2X inverse;                         // of m = x^-1 P: x P^-1
  NTL::InvMod(inverse, gf2x::threeTerms() % modulus, invertible);
  NTL::MulMod(inverse, inverse, NTL::GF2X(1, 1) % modulus, modulus);
  NTL::GF2X power;
  NTL::PowerMod(power, inverse, static_cast<long>(p), modulus);
  NTL::MulMod(d, d % modulus, power, modulus);
  return gf2x::toValue(d);
}

// x^s - 1 without the pieces of the primitive cube roots of unity, where L
// is nilpotent: (x^s - 1) / P^N when 3 divides s.
NTL::GF2X invertiblePart(std::uint64_t s) {
  const auto [k, t] = splitSize(s);
  NTL::GF2X cycle = gf2x::cycle(s);
  if (t % 3 != 0) return cycle;
  NTL::GF2X power = gf2x::threeTerms();
  for (int i = 0; i < k; ++i) NTL::sqr(power, power);
  return cycle / power;
}

mpz_class offsetWithoutFinalPasses(const mpz_class& dOwn, const mpz_class& dPeer, std::uint64_t s,
                                   std::uint64_t p) {
  return dPeer ^ oneSecret(dOwn, s, p, invertiblePart(s));
}

KeyCandidates withoutFinalPasses(const mpz_class& dOwn, const mpz_class& dPeer, std::uint64_t s,
                                 std::uint64_t p, const std::stop_token& stop) {
  room::requireRoomForValues(s, kPolynomialsOfSize);
  room::requireRoomForBasis(s, static_cast<std::uint64_t>(unknownKeyBits(
                                   static_cast<std::int64_t>(s), static_cast<std::int64_t>(p))));
  mpz_class offset = offsetWithoutFinalPasses(dOwn, dPeer, s, p);
  throwIfStopped(stop);
  // L^p = 0 on the pieces of the cube roots (p > s): all of them are
  // possible a.
  return imageOfSum(std::move(offset), s, p, true, stop);
}

}  // namespace

KeyCandidates keyCandidates(const mpz_class& dOwn, const mpz_class& dPeer, std::int64_t s,
                            std::int64_t p, const std::stop_token& stop) {
  const std::uint64_t finalPasses = finalPassCount(s, p);
  // Every secret is 0: the final value is known.
  if (s <= 1) return {fscxRevolve(dPeer, 0, finalPasses, s), {}, {}};
  const auto size = static_cast<std::uint64_t>(s);
  if (p > s) return withoutFinalPasses(dOwn, dPeer, size, static_cast<std::uint64_t>(p), stop);
  if (p >= 0 && isAgreeingSize(s)) return {eavesdrop(dOwn, dPeer, s, p), {}, {}};
  // The dimension first: where agreementRank refuses s, so does this, at
  // once and before any value of s bits is made.
  const auto dimension = static_cast<std::uint64_t>(unknownKeyBits(s, p));
  // The offset next: its values are small beside the basis.
  mpz_class offset = p >= 1 ? eavesdrop(dOwn, dPeer, s, p)
                            : mpz_class(fscxRevolve(dPeer, 0, finalPasses, s) ^ dOwn);
  throwIfStopped(stop);
  // The basis's room before any polynomial of s bits is made.
  room::requireRoomForBasis(size, dimension);
  if (p < 0) return imageOfSum(std::move(offset), size, finalPasses, false, stop);
  const code::Space space = code::spaceOf(size, p == 0, stop);
  throwIfStopped(stop);
  return fromSpace(std::move(offset), space, stop);
}

KeyCandidates keyCandidates(const mpz_class& dOwn, const mpz_class& dPeer, std::int64_t s,
                            std::int64_t p) {
  return keyCandidates(dOwn, dPeer, s, p, std::stop_token());
}

bool isKeyCandidate(const mpz_class& value, const mpz_class& dOwn, const mpz_class& dPeer,
                    std::int64_t s, std::int64_t p) {
  if (value < 0) return false;
  if (s <= 1 || (p >= 0 && p <= s && isAgreeingSize(s)))
    return value == keyCandidates(dOwn, dPeer, s, p).offset;
  const auto size = static_cast<std::uint64_t>(s);
  if (mpz_sizeinbase(value.get_mpz_t(), 2) > size) return false;
  if (p >= 0 && p <= s) {
    // Refused where agreementRank refuses s, before any value of s bits.
    static_cast<void>(agreementRank(s));
    const mpz_class offset =
        p >= 1 ? eavesdrop(dOwn, dPeer, s, p) : mpz_class(fscxRevolve(dPeer, 0, size, s) ^ dOwn);
    return code::contains(code::spaceOf(size, p == 0), gf2x::fromValue(value ^ offset));
  }
  const std::uint64_t passes = p < 0 ? finalPassCount(s, p) : static_cast<std::uint64_t>(p);
  room::requireRoomForValues(size, kPolynomialsOfSize);
  if (const code::SumImage image = code::imageOfSum(size, passes, p > s);
      NTL::deg(image.rest) <= 0) {
    // The offset alone: no basis of a code.
    const mpz_class offset = p < 0 ? mpz_class(fscxRevolve(dPeer, 0, passes, s) ^ dOwn)
                                   : offsetWithoutFinalPasses(dOwn, dPeer, size, passes);
    return code::contains(image.ideal, gf2x::fromValue(value ^ offset));
  }
  const KeyCandidates candidates = keyCandidates(dOwn, dPeer, s, p);
  const words::Layout layout(size);
  EchelonBasis basis(layout.bits, 0);
  std::vector<words::Word> v(layout.words);
  const auto load = [&](const mpz_class& x) {
    words::load(layout, words::OperandWords(layout, x), v);
  };
  for (const mpz_class& b : candidates.basis) {
    load(b);
    basis.add(v, {});
  }
  load(mpz_class(value ^ candidates.offset));
  return basis.reduce(v, {});
}

}  // namespace tessarilkex
