// The expected echo: an exact echo passes however the stream is split into
// arrivals, and a changed byte, blocks out of order or bytes beyond what was
// sent are each caught.
#include "echo_traffic/expected_echo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "byte_pattern.hpp"

namespace {

using echotraffic::fillPattern;
using echotraffic::patternSeed;

constexpr std::size_t kBlock = 100;
constexpr std::uint64_t kBlocks = 3;

auto blockSeed = [](std::uint64_t block) { return patternSeed(5, block); };

// Three blocks as a client sends them, back to back.
std::vector<unsigned char> sentStream() {
  std::vector<unsigned char> bytes(kBlock * kBlocks);
  for (std::uint64_t b = 0; b < kBlocks; ++b)
    fillPattern(blockSeed(b), 0, std::span(bytes).subspan(b * kBlock, kBlock));
  return bytes;
}

// Feeds `echoed` in arrivals of `piece` bytes; the blocks reported back and
// the differing pieces counted over all arrivals.
struct Fed {
  std::vector<std::uint64_t> blocksBack;
  std::size_t differing = 0;
  bool beyondSent = false;
  std::uint64_t received = 0;
};

Fed feed(std::span<const unsigned char> echoed, std::size_t piece) {
  echotraffic::ExpectedEcho echo(kBlock, blockSeed);
  Fed fed;
  while (!echoed.empty() && !fed.beyondSent) {
    const auto arrival = echoed.first(std::min(piece, echoed.size()));
    echoed = echoed.subspan(arrival.size());
    const auto result =
        echo.take(arrival, kBlocks, [&](std::uint64_t b) { fed.blocksBack.push_back(b); });
    fed.differing += result.differing;
    fed.beyondSent = result.beyondSent;
  }
  fed.received = echo.received();
  return fed;
}

TEST(ExpectedEcho, AnExactEchoPassesHoweverItIsSplit) {
  const auto sent = sentStream();
  for (std::size_t piece : {1, 7, 99, 100, 101, 250, 300}) {
    const Fed fed = feed(sent, piece);
    EXPECT_EQ(fed.differing, 0u) << "pieces of " << piece;
    EXPECT_FALSE(fed.beyondSent) << "pieces of " << piece;
    EXPECT_EQ(fed.blocksBack, (std::vector<std::uint64_t>{0, 1, 2})) << "pieces of " << piece;
    EXPECT_EQ(fed.received, sent.size());
  }
}

TEST(ExpectedEcho, FaultsAreCaughtWhereTheyAre) {
  const auto sent = sentStream();
  // One byte changed in the second block, read in one arrival across all
  // three: only the piece of that block differs.
  auto corrupted = sent;
  corrupted[kBlock + 42] ^= 1;
  EXPECT_EQ(feed(corrupted, sent.size()).differing, 1u);

  // Blocks swapped: each piece is intact bytes of the wrong block.
  auto swapped = sent;
  std::swap_ranges(swapped.begin(), swapped.begin() + kBlock, swapped.begin() + kBlock);
  EXPECT_EQ(feed(swapped, kBlock).differing, 2u);

  // A byte more than was sent: the excess is flagged and left unread.
  auto longer = sent;
  longer.push_back(0);
  const Fed fed = feed(longer, longer.size());
  EXPECT_TRUE(fed.beyondSent);
  EXPECT_EQ(fed.differing, 0u);
  EXPECT_EQ(fed.received, sent.size());
}

TEST(ExpectedEcho, MissingCountsWhatDidNotComeBack) {
  const auto sent = sentStream();
  echotraffic::ExpectedEcho echo(kBlock, blockSeed);
  echo.take(std::span(sent).first(150), kBlocks, [](std::uint64_t) {});
  EXPECT_EQ(echo.missing(sent.size()), sent.size() - 150);
  EXPECT_EQ(echo.missing(150), 0u);
  EXPECT_EQ(echo.missing(100), 0u);
}

}  // namespace
