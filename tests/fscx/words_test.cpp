// The rotation factor, whose carries cross word boundaries, against a
// big-integer model at every kind of rotation amount.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fscx/fscx_words.hpp"
#include "random_operands.hpp"

namespace tessarilkex::words {
namespace {

using testing::randomBits;

mpz_class rotateLeft(const mpz_class& v, std::uint64_t k, std::uint64_t s) {
  k %= s;
  mpz_class out = (v << static_cast<mp_bitcnt_t>(k)) | (v >> static_cast<mp_bitcnt_t>(s - k));
  mpz_fdiv_r_2exp(out.get_mpz_t(), out.get_mpz_t(), s);
  return out;
}

const std::uint64_t kSizes[] = {2, 3, 5, 63, 64, 65, 127, 128, 129, 191, 192, 193, 1000};

// Each loop the factor is built in, the one this CPU would take and the others.
class Words : public ::testing::TestWithParam<Loop> {
 protected:
  void SetUp() override {
    if (!hasLoop(GetParam())) GTEST_SKIP() << "this CPU or build lacks the loop";
  }
};

TEST_P(Words, RotationFactorAtEveryKindOfAmount) {
  const Loop loop = GetParam();
  std::mt19937_64 rng(41);
  for (const std::uint64_t s : kSizes) {
    const Layout layout(s);
    // The rotated windows read one zero word past the vector.
    std::vector<Word> v(layout.words + 1), addend(layout.words), out(layout.words);
    const std::uint64_t amounts[] = {0,     1,     2,          63,        64,     65,
                                     127,   128,   129,        s / 2,     s - 1,  s,
                                     s + 3, rng(), UINT64_MAX, rng() % s, s - 64, s - 65};
    for (const std::uint64_t k : amounts) {
      const mpz_class value = randomBits(rng, s);
      const mpz_class extra = randomBits(rng, s);
      load(layout, OperandWords(layout, value), v);
      load(layout, OperandWords(layout, extra), addend);
      applyFactorXor(loop, layout, v, k, addend, out);
      mpz_class got;
      store(out, got);
      const mpz_class expected =
          value ^ rotateLeft(value, k, s) ^ rotateLeft(value, s - k % s, s) ^ extra;
      ASSERT_EQ(got, expected) << "s = " << s << ", k = " << k;
      // The addend may be v itself: then only the two rotations remain.
      applyFactorXor(loop, layout, v, k, v, out);
      store(out, got);
      ASSERT_EQ(got, rotateLeft(value, k, s) ^ rotateLeft(value, s - k % s, s))
          << "s = " << s << ", k = " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, Words, ::testing::Values(Loop::portable, Loop::avx2),
                         [](const ::testing::TestParamInfo<Loop>& info) {
                           return info.param == Loop::portable ? "Portable" : "Avx2";
                         });

}  // namespace
}  // namespace tessarilkex::words
