// The limb-by-limb hex formatter against GMP's own mpz_get_str.
#include "record/hex_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Formats v into a buffer with guard bytes on both sides: the text must be
// mpz_get_str's, exactly length(v) characters, and nothing outside it written.
void expectLikeGmp(const mpz_class& v) {
  const std::size_t length = tessarilkex::hex::length(v);
  std::string buffer(length + 32, '#');
  char* const begin = buffer.data() + 16;
  char* const end = tessarilkex::hex::format(v, begin);
  const std::string expected = v.get_str(16);
  ASSERT_EQ(static_cast<std::size_t>(end - begin), length) << expected;
  EXPECT_EQ(std::string(begin, end), expected);
  EXPECT_EQ(buffer.substr(0, 16), std::string(16, '#')) << expected;
  EXPECT_EQ(buffer.substr(16 + length), std::string(16, '#')) << expected;
}

TEST(HexFormat, EdgeValues) {
  std::vector<mpz_class> values{0,
                                1,
                                9,
                                10,
                                15,
                                16,
                                0xabcdef,
                                mpz_class("1234567890abcdef", 16),
                                mpz_class("ffffffffffffffff", 16)};
  // Each nibble and word boundary up to four limbs: 2^k - 1, 2^k and 2^k + 1.
  for (mp_bitcnt_t k = 1; k <= 260; ++k) {
    mpz_class power;
    mpz_setbit(power.get_mpz_t(), k);
    for (const mpz_class& v : {mpz_class(power - 1), power, mpz_class(power + 1)}) {
      values.push_back(v);
    }
  }
  for (const mpz_class& v : values) {
    expectLikeGmp(v);
    expectLikeGmp(-v);
  }
}

TEST(HexFormat, RandomSizes) {
  gmp_randstate_t random;
  gmp_randinit_default(random);
  gmp_randseed_ui(random, 20261220);
  mpz_class v;
  for (int k = 0; k < 2000; ++k) {
    const mp_bitcnt_t bits = gmp_urandomm_ui(random, 4096);
    // Uniform bits, and the long runs of zeros and ones of mpz_rrandomb, which
    // put every digit value, 0 and f most of all, at every place.
    mpz_urandomb(v.get_mpz_t(), random, bits);
    expectLikeGmp(v);
    mpz_rrandomb(v.get_mpz_t(), random, bits);
    expectLikeGmp(v);
  }
  gmp_randclear(random);
}

// A long value written in pieces, as a stream writes it: consecutive limb
// ranges, highest first, joined give the whole text.
TEST(HexFormat, PiecesMakeTheWhole) {
  gmp_randstate_t random;
  gmp_randinit_default(random);
  gmp_randseed_ui(random, 7);
  mpz_class v;
  for (const mp_bitcnt_t bits : {1, 64, 65, 1000, 20000}) {
    for (const int sign : {1, -1}) {
      mpz_rrandomb(v.get_mpz_t(), random, bits);
      if (sign < 0) v = -v;
      const std::size_t limbs = mpz_size(v.get_mpz_t());
      std::string joined(16 * limbs + 1, '#');
      char* out = joined.data();
      for (std::size_t last = limbs; last > 0;) {
        const std::size_t first = last - 1 - gmp_urandomm_ui(random, last);
        out = tessarilkex::hex::formatLimbs(v, first, last, out);
        last = first;
      }
      joined.resize(static_cast<std::size_t>(out - joined.data()));
      EXPECT_EQ(joined, v.get_str(16)) << bits << " bits";
    }
  }
  gmp_randclear(random);
}

}  // namespace
