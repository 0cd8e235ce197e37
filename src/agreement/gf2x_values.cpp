#include "agreement/gf2x_values.hpp"

#include <cstddef>

#include "room_for_values.hpp"

namespace tessarilkex::gf2x {

static_assert(sizeof(_ntl_ulong) == sizeof(mp_limb_t) && GMP_NUMB_BITS == NTL_BITS_PER_LONG,
              "a GF2X word and a GMP limb hold the same 64 bits");

NTL::GF2X fromValue(const mpz_class& v) {
  NTL::GF2X f;
  const std::size_t limbs = mpz_size(v.get_mpz_t());
  f.xrep.SetLength(static_cast<long>(limbs));
  const mp_limb_t* in = mpz_limbs_read(v.get_mpz_t());
  for (std::size_t i = 0; i < limbs; ++i) f.xrep[static_cast<long>(i)] = in[i];
  f.normalize();
  return f;
}

mpz_class toValue(const NTL::GF2X& f) {
  const long words = f.xrep.length();
  room::requireRoomForValues(static_cast<std::uint64_t>(words) * 64, 1);
  mpz_class v;
  if (words == 0) return v;
  mp_limb_t* out = mpz_limbs_write(v.get_mpz_t(), words);
  for (long i = 0; i < words; ++i) out[i] = f.xrep[i];
  mpz_limbs_finish(v.get_mpz_t(), words);
  return v;
}

NTL::GF2X onePlusX() {
  return NTL::GF2X(1, 1) + 1;
}

NTL::GF2X threeTerms() {
  NTL::GF2X p;
  for (long i = 0; i < 3; ++i) NTL::SetCoeff(p, i);
  return p;
}

NTL::GF2X cycle(std::uint64_t n) {
  NTL::GF2X f;
  NTL::SetCoeff(f, static_cast<long>(n));
  NTL::SetCoeff(f, 0);
  return f;
}

NTL::GF2X rotate(const NTL::GF2X& f, std::uint64_t by, std::uint64_t s) {
  by %= s;
  if (by == 0) return f;
  const long cut = static_cast<long>(s - by);
  NTL::GF2X low, high;
  NTL::trunc(low, f, cut);        // bits below s - by move up by `by`
  NTL::RightShift(high, f, cut);  // the rest wraps to the bottom
  NTL::LeftShift(low, low, static_cast<long>(by));
  return low + high;
}

NTL::GF2X reversal(const NTL::GF2X& f, std::uint64_t s) {
  NTL::GF2X r;
  NTL::reverse(r, f, static_cast<long>(s) - 1);
  return r;
}

}  // namespace tessarilkex::gf2x
