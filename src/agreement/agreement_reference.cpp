/*
 * Tests the agreement conditions and measures ranks by running unit vectors through fscxRevolve,
 * with mpz values serving as bit vectors over GF(2). The two yes/no checks stop at the first unit
 * vector that fails. The rank functions collect images as columns and pass them to one
 * elimination, which also carries a tag through the same XORs. exchangeMaps supplies the paired
 * columns that unknownPart combines.
 */
#include "agreement/agreement_reference.hpp"

#include <cstddef>
#include <tessarilkex/fscx.hpp>
#include <utility>

namespace tessarilkex::reference {

bool isAgreeingSize(std::int64_t s) {
  if (s <= 1) return true;  // a, b < 2^s - 1 <= 1: every value is 0
  const auto passes = static_cast<std::uint64_t>(s);
  for (std::int64_t i = 0; i < s; ++i) {
    mpz_class unit;
    mpz_setbit(unit.get_mpz_t(), static_cast<mp_bitcnt_t>(i));
    if (fscxRevolve(unit, 0, passes, s) != unit) return false;
    if (fscxRevolve(0, unit, passes, s) != 0) return false;
  }
  return true;
}

bool revolvesToIdentity(std::int64_t s) {
  if (s <= 1) return true;
  const auto passes = static_cast<std::uint64_t>(s);
  for (std::int64_t i = 0; i < s; ++i) {
    mpz_class unit;
    mpz_setbit(unit.get_mpz_t(), static_cast<mp_bitcnt_t>(i));
    if (fscxRevolve(unit, 0, passes, s) != unit) return false;
  }
  return true;
}

}  // namespace tessarilkex::reference

namespace tessarilkex::reference {
namespace {

// Reduces v by the pivots (keyed by their top bit), with tag alongside.
void reduceBy(const std::vector<std::pair<mpz_class, mpz_class>>& pivots,
              const std::vector<std::int64_t>& pivotAt, mpz_class& v, mpz_class& tag) {
  // Each XOR clears the top bit of v, since the pivot has the same one, so the loop ends. With the
  // single pivot 110, v = 101 becomes 011 and stays there, as no pivot has top bit 1.
  while (v != 0) {
    const auto top = static_cast<std::size_t>(mpz_sizeinbase(v.get_mpz_t(), 2) - 1);
    if (top >= pivotAt.size() || pivotAt[top] < 0) return;
    const auto& pivot = pivots[static_cast<std::size_t>(pivotAt[top])];
    v ^= pivot.first;
    tag ^= pivot.second;
  }
}

// Elimination of (vector, tag) pairs: the tags of those that reduce to 0.
struct Elimination {
  explicit Elimination(std::size_t bits) : pivotAt(bits, -1) {}
  // Adds v; returns false and sets tag to the combination's tag when v
  // reduces to 0.
  bool add(mpz_class v, mpz_class& tag) {
    reduceBy(pivots, pivotAt, v, tag);
    if (v == 0) return false;
    const auto top = static_cast<std::size_t>(mpz_sizeinbase(v.get_mpz_t(), 2) - 1);
    if (top >= pivotAt.size()) pivotAt.resize(top + 1, -1);
    // The index is taken before the append, so it names the entry added next.
    pivotAt[top] = static_cast<std::int64_t>(pivots.size());
    pivots.emplace_back(v, tag);
    return true;
  }
  std::vector<std::pair<mpz_class, mpz_class>> pivots;
  // Indexed by top bit: the position in pivots, or -1 for none.
  std::vector<std::int64_t> pivotAt;
};

// Keeps the original vectors, not their reduced forms, in input order; zeros and duplicates drop
// out. The tags stay 0 here.
std::vector<mpz_class> independentOf(const std::vector<mpz_class>& vectors) {
  Elimination elimination(0);
  std::vector<mpz_class> out;
  for (const mpz_class& v : vectors) {
    mpz_class tag;
    if (elimination.add(v, tag)) out.push_back(v);
  }
  return out;
}

}  // namespace

std::int64_t rankOf(const std::vector<mpz_class>& vectors) {
  return static_cast<std::int64_t>(independentOf(vectors).size());
}

bool inSpan(std::vector<mpz_class> vectors, mpz_class v) {
  const std::int64_t rank = rankOf(vectors);
  vectors.push_back(std::move(v));
  return rankOf(vectors) == rank;
}

ExchangeMaps exchangeMaps(std::int64_t s, std::int64_t p) {
  const std::uint64_t publicPasses = p > 0 ? static_cast<std::uint64_t>(p) : 0;
  // Subtracting as unsigned also holds for negative p: s = 4, p = -1 gives 5. For s <= p there are
  // no passes.
  const std::uint64_t finalPasses =
      s > p ? static_cast<std::uint64_t>(s) - static_cast<std::uint64_t>(p) : 0;
  ExchangeMaps maps;
  for (const bool ofA : {true, false})
    for (std::int64_t j = 0; j < s; ++j) {
      mpz_class e;
      mpz_setbit(e.get_mpz_t(), static_cast<mp_bitcnt_t>(j));
      const mpz_class a = ofA ? e : mpz_class(0), b = ofA ? mpz_class(0) : e;
      // d and fa grow together, so one index means the same input in both.
      maps.d.push_back(fscxRevolve(a, b, publicPasses, s));
      maps.fa.emplace_back(fscxRevolve(0, b, finalPasses, s) ^ a);
    }
  return maps;
}

AgreementRanks agreementRanks(std::int64_t s) {
  const auto passes = static_cast<std::uint64_t>(s);
  std::vector<mpz_class> powerPlusOne, sum;
  for (std::int64_t j = 0; j < s; ++j) {
    mpz_class e;
    mpz_setbit(e.get_mpz_t(), static_cast<mp_bitcnt_t>(j));
    powerPlusOne.emplace_back(fscxRevolve(e, 0, passes, s) ^ e);
    sum.push_back(fscxRevolve(0, e, passes, s));
  }
  std::vector<mpz_class> whole = powerPlusOne;
  whole.insert(whole.end(), sum.begin(), sum.end());
  return {rankOf(whole), rankOf(powerPlusOne), rankOf(sum)};
}

// When a column of d reduces to 0, the columns XORed together form an element of ker D, and the
// tag has become its image under F. If d[0] = d[1] is nonzero, column 1 yields fa[0] ^ fa[1].
std::vector<mpz_class> unknownPart(const ExchangeMaps& maps) {
  Elimination elimination(0);
  std::vector<mpz_class> images;
  for (std::size_t j = 0; j < maps.d.size(); ++j) {
    mpz_class tag = maps.fa[j];
    if (!elimination.add(maps.d[j], tag)) images.push_back(tag);
  }
  return independentOf(images);
}

}  // namespace tessarilkex::reference
