// The agreement condition checked map by map: slow and obviously right. The
// fast decision in agreement.cpp is tested against it; nothing else calls it.
#pragma once

#include <cstdint>

namespace tessarilkex::reference {

// fscxRevolve(x, y, s) is L^s·x ^ (L^1 ^ ... ^ L^s)·y, so the parties agree
// for every draw when it gives back every unit vector as the first operand
// and sends every unit vector to 0 as the second. s <= 1: true, every value
// being 0. Cost: 2s calls of fscxRevolve with s passes.
bool isAgreeingSize(std::int64_t s);

// L^s is the identity: fscxRevolve(e, 0, s, s) gives back every unit vector
// e. s <= 1: true. Cost: s calls of fscxRevolve with s passes.
bool revolvesToIdentity(std::int64_t s);

}  // namespace tessarilkex::reference

#include <gmpxx.h>

#include <vector>

namespace tessarilkex::reference {

// The rank of the span of `vectors`, by plain elimination on mpz values.
std::int64_t rankOf(const std::vector<mpz_class>& vectors);

// Whether v lies in the span of `vectors`.
bool inSpan(std::vector<mpz_class> vectors, mpz_class v);

// The columns of the maps of one exchange at sizes s >= 2 and p, made by
// fscxRevolve on unit vectors, as a record makes them: d = D(a, b) and, with
// PeerD = 0, fa = F(a, b). (D and F act on (a, b); column j < s is the image
// of (e_j, 0), column s + j that of (0, e_j).)
struct ExchangeMaps {
  std::vector<mpz_class> d, fa;
};
ExchangeMaps exchangeMaps(std::int64_t s, std::int64_t p);

// The rank of T(u, w) = (L^s + 1)u + S_s w, and of its two halves.
struct AgreementRanks {
  std::int64_t whole, powerPlusOne, sum;
};
AgreementRanks agreementRanks(std::int64_t s);

// F(ker D): the values a party's fa may still take once d is known, less
// the offset. Cost: an elimination of 2s vectors of s bits on mpz values.
std::vector<mpz_class> unknownPart(const ExchangeMaps& maps);

}  // namespace tessarilkex::reference
