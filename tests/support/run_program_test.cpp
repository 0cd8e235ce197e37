// The process runner on its own, with the shell as the program.
#include "run_program.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace testsupport {
namespace {

// Both streams more than a pipe holds: a runner that drained one pipe only
// would leave the child blocked on the other.
TEST(RunProgram, CapturesBothLargeStreamsAndTheExitStatus) {
  const ProgramResult r = runProgram(
      "/bin/sh", "sh",
      {"-c",
       "head -c 1000000 /dev/zero | tr '\\0' a; head -c 1000000 /dev/zero | tr '\\0' b >&2; "
       "exit 3"});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, std::string(1000000, 'a'));
  EXPECT_EQ(r.err, std::string(1000000, 'b'));
}

TEST(RunProgram, FeedsTheInputAndLeadsStandardOutputWhereAsked) {
  using Output = ChildStreams::Output;
  const std::string input = "line one\n" + std::string(200000, 'x');
  const ProgramResult echoed = runProgram("/bin/cat", "cat", {}, {input, Output::pipe});
  EXPECT_EQ(echoed.status, 0);
  EXPECT_EQ(echoed.out, input);
  // What descriptor 1 leads to, reported on standard error (the shell says
  // why it could not copy a closed one, then "closed").
  const std::vector<std::string> probe = {"-c",
                                          "readlink /proc/self/fd/3 3>&1 >&2 || echo closed >&2"};
  const ProgramResult full = runProgram("/bin/sh", "sh", probe, {std::nullopt, Output::full});
  EXPECT_EQ(full.err, "/dev/full\n");
  const ProgramResult closed = runProgram("/bin/sh", "sh", probe, {std::nullopt, Output::closed});
  EXPECT_TRUE(closed.err.ends_with("\nclosed\n")) << closed.err;
  EXPECT_EQ(closed.out, "");
}

TEST(RunProgram, KillsARunPastItsLimit) {
  const ProgramResult r =
      runProgram("/bin/sh", "sh", {"-c", "echo started; exec sleep 30"}, milliseconds(300));
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "started\n");
}

TEST(RunProgram, AProgramThatCannotStartHasStatusMinusOne) {
  const ProgramResult r = runProgram("/nonexistent/program", "program", {});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_THROW(ChildProcess({"/nonexistent/program"}), std::runtime_error);
}

// Far more than a pipe holds on both streams while the test reads nothing:
// the readers must drain both for the child to finish, and hand over every
// line whole and in order, the last one without its line feed too.
TEST(ChildProcessLines, DrainsBothStreamsLineByLine) {
  std::mutex mutex;
  std::vector<std::string> out;
  std::vector<std::string> err;
  {
    ChildProcess child({"sh", "-c",
                        "i=0; while [ $i -lt 20000 ]; do echo out$i; echo err$i >&2; "
                        "i=$((i+1)); done; printf tail"},
                       {}, [&](Stream stream, std::string_view line) {
                         const std::lock_guard lock(mutex);
                         (stream == Stream::out ? out : err).emplace_back(line);
                       });
    const auto status = child.wait(milliseconds(60000));
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.out(), "");
  }  // joins the readers: every line has arrived
  ASSERT_EQ(out.size(), 20001u);
  ASSERT_EQ(err.size(), 20000u);
  for (std::size_t i = 0; i < 20000; ++i) {
    ASSERT_EQ(out[i], "out" + std::to_string(i));
    ASSERT_EQ(err[i], "err" + std::to_string(i));
  }
  EXPECT_EQ(out.back(), "tail");
}

// A hang here would be the readers waiting for the end of a child never killed.
TEST(ChildProcessLines, KillsARunningChildWhenDestroyed) {
  ChildProcess child({"sh", "-c", "exec sleep 30"}, {}, [](Stream, std::string_view) {});
  EXPECT_TRUE(child.running());
}

}  // namespace
}  // namespace testsupport
