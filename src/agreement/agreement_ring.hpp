// The agreeing sizes decided by computation in GF(2)[x]/(x^s - 1), without
// the closed form that agreement.cpp answers from: the independent check of
// that theorem, for the tests and tessaril-sizes -check-form. Not part of
// the library.
#pragma once

#include <cstdint>
#include <vector>

namespace tessarilkex::ring {

// Whether L^s is the identity, L(v) = fscx(v, 0, s), for s >= 2: never for
// odd s; for even s = 2^k * t (t odd) exactly when m^t = 1 in
// GF(2)[x]/(x^t - 1), m = 1 + x + x^-1.
// Cost: nothing for odd s or when 3 divides t; otherwise m^t = 1 is tried
// modulo x^q - 1 for each prime factor q < t of t first (O(q / 64) word
// operations per product, about (2/3) log2(t) products), which rejects nearly
// every composite t, and the t that pass take the same in the t-bit ring.
// Trial division finds the factors in O(sqrt(t)).
bool revolvesToIdentity(std::int64_t s);

// Whether L + L^2 + ... + L^s is zero, for even s >= 2.
// Cost: about 2 log2(s) sparse products of O(s / 64) word operations.
bool sumVanishes(std::int64_t s);

// Whether (1 + x)·c_o = 0, c_o = m·g the odd terms' circulant of the sum
// below: for even s with L^s = 1 the same answer as sumVanishes (a step of
// the proof in docs/agreeing-sizes.md, which the tests check).
bool oddTermsVanishTimesOnePlusX(std::int64_t s);

// Both halves of the agreement criterion, for s >= 2.
bool isAgreeingSize(std::int64_t s);

// Decides s = 2, 3, ..., limit in turn, deciding L^s = 1 once per odd part
// and reusing it for all its multiples by powers of two.
class AgreeingScan {
 public:
  explicit AgreeingScan(std::int64_t limit);

  bool done() const { return decided_ >= limit_; }
  // Decides the next size; returns whether it agrees.
  bool decideNext();
  // The size decided last (1 before the first call).
  std::int64_t decided() const { return decided_; }

 private:
  std::int64_t limit_;
  std::int64_t decided_ = 1;
  std::vector<bool> oddPartPasses_;  // index (t - 1) / 2
};

}  // namespace tessarilkex::ring
