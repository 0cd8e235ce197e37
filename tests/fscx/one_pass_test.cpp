// The one-pass kernel on each of its loops against the literal reference:
// every size up to twenty words (every pad, every word and nibble boundary,
// and stretches long enough for the vector loop's blocks and its leftovers),
// with operands of every length relation the kernel walks separately.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fscx/fscx_one_pass.hpp"
#include "fscx/fscx_reference.hpp"

namespace tessarilkex::words {
namespace {

mpz_class valueOf(const std::vector<Word>& w) {
  mpz_class x;
  mpz_import(x.get_mpz_t(), w.size(), -1, sizeof(Word), 0, 0, w.data());
  return x;
}

std::vector<Word> randomWords(std::mt19937_64& rng, std::size_t n) {
  std::vector<Word> w(n);
  for (Word& word : w) word = rng();
  return w;
}

// out = reverseMixXor(a, b) must be the reference fscx of the values, with
// nothing written outside the vector's words.
void expectLikeReference(Loop loop, std::uint64_t s, const std::vector<Word>& a,
                         const std::vector<Word>& b, const std::string& what) {
  const Layout layout(s);
  constexpr Word kGuard = 0x5a5a5a5a5a5a5a5aU;
  std::vector<Word> out(layout.words + 2, kGuard);
  reverseMixXor(loop, layout, a, b, std::span(out).subspan(1, layout.words));
  ASSERT_EQ(out.front(), kGuard) << what;
  ASSERT_EQ(out.back(), kGuard) << what;
  const std::vector<Word> got(out.begin() + 1, out.end() - 1);
  const auto bits = static_cast<std::int64_t>(s);
  ASSERT_EQ(valueOf(got), reference::fscx(valueOf(a), valueOf(b), bits)) << what;
}

class OnePass : public ::testing::TestWithParam<Loop> {
 protected:
  void SetUp() override {
    if (!hasLoop(GetParam())) GTEST_SKIP() << "this CPU or build lacks the loop";
  }
};

TEST_P(OnePass, EverySizeAndOperandLengthAgainstTheReference) {
  std::mt19937_64 rng(31);
  for (std::uint64_t s = 2; s <= 20 * 64; ++s) {
    const std::size_t n = (s + 63) / 64;
    // Whole operands with junk above s, then one operand running out at
    // each kind of place (the start, the middle, one to three words before
    // the end), either one, and the empty value 0.
    const std::size_t shortLengths[] = {0, 1, n / 2, n > 3 ? n - 3 : 0, n - 1, n};
    const std::vector<Word> whole = randomWords(rng, n + 1);
    for (const std::size_t length : shortLengths) {
      const std::vector<Word> shorter = randomWords(rng, length);
      const std::string what =
          "s = " + std::to_string(s) + ", operand of " + std::to_string(length) + " words";
      expectLikeReference(GetParam(), s, whole, shorter, what);
      expectLikeReference(GetParam(), s, shorter, whole, what + ", first");
    }
    expectLikeReference(GetParam(), s, {}, {}, "s = " + std::to_string(s) + ", both 0");
  }
}

// Single bits at each end of each word, alone in the vector: the carries
// between words, and around the ends of the cycle, at every pad.
TEST_P(OnePass, SingleBitsCrossWordsAndWrapAround) {
  for (std::uint64_t s = 2; s <= 9 * 64; ++s) {
    const std::size_t n = (s + 63) / 64;
    for (std::uint64_t bit = 0; bit < s; bit += bit % 64 == 0 ? 63 : 1) {
      if (bit % 64 != 0 && bit % 64 != 63 && bit + 1 != s) continue;
      std::vector<Word> one(n, 0);
      one[bit / 64] = Word{1} << (bit % 64);
      expectLikeReference(GetParam(), s, one, {},
                          "s = " + std::to_string(s) + ", bit " + std::to_string(bit));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, OnePass, ::testing::Values(Loop::portable, Loop::ssse3, Loop::avx2),
                         [](const ::testing::TestParamInfo<Loop>& info) {
                           return info.param == Loop::portable ? "Portable"
                                  : info.param == Loop::ssse3  ? "Ssse3"
                                                               : "Avx2";
                         });

}  // namespace
}  // namespace tessarilkex::words
