// The parts of echo-load whose faults would silently skew or void a run:
// option ranges, percentile arithmetic and the content pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "histogram.hpp"
#include "options.hpp"
#include "pattern.hpp"

namespace echoload {
namespace {

ParsedOptions parse(std::vector<std::string_view> args) {
  return parseOptions(args);
}

TEST(EchoLoadOptions, ReadsEveryOptionInBothSpellings) {
  const ParsedOptions p = parse({"--host", "::1", "--port=2001", "--conns", "1000", "--size=4096",
                                 "--seconds", "2.5", "--pipeline", "8", "--threads=3", "--json"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.host, "::1");
  EXPECT_EQ(p.options.port, 2001);
  EXPECT_EQ(p.options.conns, 1000u);
  EXPECT_EQ(p.options.size, 4096u);
  EXPECT_DOUBLE_EQ(p.options.seconds, 2.5);
  EXPECT_EQ(p.options.pipeline, 8u);
  EXPECT_EQ(p.options.threads, 3u);
  EXPECT_TRUE(p.options.json);
  EXPECT_EQ(p.options.mode, Mode::pingPong);
  EXPECT_EQ(parse({"--bulk"}).options.mode, Mode::bulk);
  EXPECT_EQ(parse({"--hold"}).options.mode, Mode::hold);
}

TEST(EchoLoadOptions, RejectsBadInputNamingIt) {
  const struct {
    std::vector<std::string_view> args;
    std::string_view mentions;
  } cases[] = {
      {{"--port", "0"}, "--port"},
      {{"--port", "65536"}, "\"65536\""},
      {{"--conns", "-1"}, "--conns"},
      {{"--conns", "1000001"}, "--conns"},
      {{"--size", "0"}, "--size"},
      {{"--size", "12x"}, "\"12x\""},
      {{"--seconds", "0"}, "--seconds"},
      {{"--seconds", "nan"}, "--seconds"},
      {{"--seconds", "1e9"}, "--seconds"},
      {{"--pipeline", "0"}, "--pipeline"},
      {{"--threads", "99999999999999999999"}, "--threads"},
      {{"--host", ""}, "--host"},
      {{"--conns"}, "needs a value"},
      {{"--json=yes"}, "--json"},
      {{"--bulk", "--hold"}, "exclude"},
      {{"--frobnicate", "3"}, "--frobnicate"},
      {{"--size", "16777216", "--pipeline", "8"}, "64 MiB"},
  };
  for (const auto& c : cases) {
    const ParsedOptions p = parse(c.args);
    EXPECT_NE(p.error.find(c.mentions), std::string::npos)
        << "args[0]=" << c.args[0] << " error=\"" << p.error << "\"";
  }
}

TEST(EchoLoadHistogram, PercentilesStayWithinTheBucketWidth) {
  Histogram h;
  for (std::uint64_t v = 1; v <= 100000; ++v) h.record(v * 1000);  // 1 us .. 100 ms, uniform
  EXPECT_EQ(h.count(), 100000u);
  EXPECT_EQ(h.max(), 100000000u);
  const struct {
    double q;
    double exact;
  } cases[] = {{0.5, 50e6}, {0.99, 99e6}, {0.999, 99.9e6}, {1.0, 100e6}};
  for (const auto& c : cases) {
    const auto got = static_cast<double>(h.percentile(c.q));
    EXPECT_NEAR(got, c.exact, c.exact / 64) << "q=" << c.q;
  }
}

TEST(EchoLoadHistogram, SmallValuesAreExactAndExtremesDoNotOverflow) {
  Histogram h;
  EXPECT_EQ(h.percentile(0.5), 0u);
  for (std::uint64_t v : {3u, 3u, 3u, 40u}) h.record(v);
  EXPECT_EQ(h.percentile(0.5), 3u);
  EXPECT_EQ(h.percentile(1.0), 40u);
  h.record(UINT64_MAX);
  EXPECT_EQ(h.max(), UINT64_MAX);
  EXPECT_GT(h.percentile(1.0), UINT64_MAX / 2);
}

TEST(EchoLoadPattern, AnyOffsetMatchesTheWholeStream) {
  std::vector<unsigned char> whole(200);
  fillPattern(patternSeed(7, 3), 0, whole);
  for (std::size_t from : {0u, 1u, 7u, 8u, 9u, 63u, 130u}) {
    for (std::size_t len : {1u, 5u, 8u, 13u, 64u}) {
      if (from + len > whole.size()) continue;
      std::vector<unsigned char> part(len);
      fillPattern(patternSeed(7, 3), from, part);
      EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + from))
          << "from " << from << " len " << len;
      EXPECT_TRUE(matchesPattern(patternSeed(7, 3), from, part)) << "from " << from;
      // One flipped bit anywhere (ragged head, whole words, ragged tail) is seen.
      for (std::size_t at = 0; at < len; ++at) {
        part[at] ^= 0x10;
        EXPECT_FALSE(matchesPattern(patternSeed(7, 3), from, part)) << from << "+" << at;
        part[at] ^= 0x10;
      }
    }
  }
  // Word j of the stream is seed + j * golden, little-endian.
  const std::uint64_t seed = patternSeed(7, 3);
  const std::uint64_t word2 = seed + 2 * 0x9e3779b97f4a7c15u;
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(whole[k], static_cast<unsigned char>(seed >> (8 * k)));
    EXPECT_EQ(whole[16 + k], static_cast<unsigned char>(word2 >> (8 * k)));
  }
}

TEST(EchoLoadPattern, DiffersBetweenConnectionsAndMessages) {
  auto message = [](std::uint64_t connection, std::uint64_t round) {
    std::vector<unsigned char> bytes(64);
    fillPattern(patternSeed(connection, round), 0, bytes);
    return bytes;
  };
  EXPECT_EQ(message(5, 9), message(5, 9));
  EXPECT_NE(message(5, 9), message(5, 10));
  EXPECT_NE(message(5, 9), message(6, 9));
  EXPECT_NE(message(0, 1), message(1, 0));
}

}  // namespace
}  // namespace echoload
