// The server's standard-output queue against a pipe that the test reads, or
// leaves unread.
#include "line_queue.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // Reads what arrives until `done(text)` holds or `limit` has passed.
  template <typename Done>
  std::string readUntil(Done done, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string text;
    char chunk[65536];
    while (!done(text) && Clock::now() < deadline) {
      pollfd ready{fds[0], POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
      if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }
  int fds[2] = {-1, -1};
};

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Four threads queue lines while the test reads: every line arrives whole,
// each thread's lines in the order it queued them.
TEST(LineQueue, KeepsEveryLineWholeAndInOrderWhileTheReaderKeepsUp) {
  Pipe pipe;
  constexpr int kThreads = 4;
  constexpr int kLines = 5000;
  std::string text;
  {
    tessaril::server::LineQueue lines(pipe.fds[1]);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&lines, t] {
        for (int i = 0; i < kLines; ++i) {
          lines.push("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
        }
      });
    }
    text = pipe.readUntil([](const std::string& t) { return lineCount(t) == kThreads * kLines; },
                          milliseconds(10000));
    for (auto& w : writers) w.join();
  }
  int next[kThreads] = {};
  const std::regex line(R"(thread ([0-9]) line ([0-9]+))");
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::smatch m;
    const std::string one = text.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(one, m, line)) << "mixed or cut line: " << one;
    const int t = std::stoi(m[1]);
    ASSERT_EQ(std::stoi(m[2]), next[t]) << "thread " << t << " out of order";
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
}

// What a reader of numbered lines "line N" received: how many arrived, how
// many the queue said it dropped, and whether each count stood exactly where
// its lines went missing.
struct Received {
  long lines = 0;
  long dropped = 0;
  long counts = 0;
  bool inPlace = true;
};

Received tally(const std::string& text) {
  static const std::regex dropped(R"(Standard output fell behind: ([0-9]+) lines dropped)");
  static const std::regex numbered(R"(line ([0-9]+))");
  Received got;
  long next = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string one = text.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(one, m, dropped)) {
      got.dropped += std::stol(m[1]);
      next += std::stol(m[1]);
      ++got.counts;
    } else if (std::regex_match(one, m, numbered) && std::stol(m[1]) == next) {
      ++got.lines;
      ++next;
    } else {
      got.inPlace = false;
    }
  }
  return got;
}

// Nobody reads: queueing never waits, the lines that do not fit are dropped,
// and once the pipe is drained one line says how many went, in their place.
TEST(LineQueue, UnreadPipeDropsAndCountsAndNeverBlocks) {
  Pipe pipe;
  ::fcntl(pipe.fds[1], F_SETPIPE_SZ, 4096);
  constexpr long kLines = 2000;
  tessaril::server::LineQueue lines(pipe.fds[1], 1024);
  auto pushing = std::async(std::launch::async, [&lines] {
    for (long i = 0; i < kLines; ++i) lines.push("line " + std::to_string(i) + "\n");
  });
  ASSERT_EQ(pushing.wait_for(milliseconds(5000)), std::future_status::ready)
      << "queueing waited for the reader";

  const std::string text = pipe.readUntil(
      [](const std::string& t) {
        const Received got = tally(t);
        return got.lines + got.dropped >= kLines;
      },
      milliseconds(5000));
  const Received got = tally(text);
  EXPECT_TRUE(got.inPlace) << text;
  EXPECT_EQ(got.lines + got.dropped, kLines);
  EXPECT_GT(got.dropped, 0) << "nothing was dropped: the test did not fill the queue";
  EXPECT_GE(got.counts, 1);
  EXPECT_TRUE(lines.flush(milliseconds(1000)));
}

}  // namespace

// A queue that drops lines on a broken pipe, its reader gone: every write
// fails with EPIPE and is counted, and the process (whose SIGPIPE keeps its
// default action, which would end it) lives on. Its failure hook hears of the
// first failure alone.
TEST(LineQueue, BrokenPipeDropsAndCountsTheLines) {
  Pipe pipe;
  ::close(std::exchange(pipe.fds[0], -1));
  std::atomic<int> failures{0};
  std::atomic<int> firstError{0};
  {
    tessaril::server::LineQueue lines(
        pipe.fds[1], tessaril::server::LineQueue::kCapacity, "Standard error",
        [&](int error) {
          ++failures;
          firstError = error;
        },
        tessaril::server::LineQueue::BrokenPipe::dropsLine);
    for (int i = 0; i < 10; ++i) {
      lines.push("line " + std::to_string(i) + "\n");
      EXPECT_TRUE(lines.flush(milliseconds(2000)));
    }
    EXPECT_EQ(lines.lost(), 10u);
  }
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(firstError, EPIPE);
}
