// Values as polynomials over GF(2) and back: bit i of a value is the
// coefficient of x^i. Internal to the library, for the parts that work on
// the ring GF(2)[x]/(x^s - 1) through NTL's GF2X.
#pragma once

#include <NTL/GF2X.h>
#include <gmpxx.h>

#include <cstdint>

namespace tessarilkex::gf2x {

// The polynomial of a non-negative value's bits.
NTL::GF2X fromValue(const mpz_class& v);

// The value of a polynomial's coefficients.
mpz_class toValue(const NTL::GF2X& f);

// x^n - 1.
NTL::GF2X cycle(std::uint64_t n);

// x + 1, whose one root is 1.
NTL::GF2X onePlusX();

// 1 + x + x^2 = x m (m = x^-1 + 1 + x), whose roots are the primitive cube
// roots of unity, where m vanishes.
NTL::GF2X threeTerms();

// f(x) rotated by `by` places modulo x^s - 1, for deg f < s.
NTL::GF2X rotate(const NTL::GF2X& f, std::uint64_t by, std::uint64_t s);

// The bit reversal of an s-bit value, x^(s-1) f(1/x), for deg f < s.
NTL::GF2X reversal(const NTL::GF2X& f, std::uint64_t s);

}  // namespace tessarilkex::gf2x
