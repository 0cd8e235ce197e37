// The parts of echo-load whose faults would silently skew or void a run:
// option ranges and percentile arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "histogram.hpp"
#include "options.hpp"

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
  // A unique prefix is enough: "--con" can only be --conns, and "--pipe" only --pipeline.
  EXPECT_EQ(parse({"--con", "7", "--pipe=2"}).options.conns, 7u);
  // Help is honoured as soon as it is met, even after a valid option.
  EXPECT_TRUE(parse({"--conns", "2", "-h"}).help);
  EXPECT_TRUE(parse({"--help"}).help);
}

TEST(EchoLoadOptions, RejectsBadInputNamingIt) {
  // Each row gives arguments and a piece of text the error must contain, so merely being rejected
  // is not enough. Several rows sit just past a limit, such as port 65536 and 1000001 connections.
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
      {{"-x"}, "unknown option -x"},
      {{"--s", "5"}, "--s"},  // --size or --seconds
      {{"--conns", "5", "extra"}, "extra"},
      {{"--", "--conns", "5"}, "--conns"},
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
    // 50e6 ns falls in a bucket 524288 ns wide, whose middle is at most half of that away from a
    // value inside it; the tolerance there is 781250 ns.
    EXPECT_NEAR(got, c.exact, c.exact / 64) << "q=" << c.q;
  }
}

TEST(EchoLoadHistogram, SmallValuesAreExactAndExtremesDoNotOverflow) {
  Histogram h;
  // An empty histogram answers 0 instead of looking for a rank.
  EXPECT_EQ(h.percentile(0.5), 0u);
  for (std::uint64_t v : {3u, 3u, 3u, 40u}) h.record(v);
  // Four samples: one half gives rank 2, which falls among the threes, and 1.0 gives rank 4, the
  // 40. Both values are below 64, where a bucket holds a single value.
  EXPECT_EQ(h.percentile(0.5), 3u);
  EXPECT_EQ(h.percentile(1.0), 40u);
  // The largest 64-bit value has exponent 63 and shift 57, so it lands in index 64 + 57 * 64 + 63
  // = 3775, the last of 3776 buckets.
  h.record(UINT64_MAX);
  EXPECT_EQ(h.max(), UINT64_MAX);
  EXPECT_GT(h.percentile(1.0), UINT64_MAX / 2);
}

}  // namespace
}  // namespace echoload
