// The limb-by-limb hex formatter against GMP's own mpz_get_str.
#include "hex_format.hpp"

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

}  // namespace
