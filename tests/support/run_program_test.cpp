// The process runner on its own, with the shell as the program.
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

}  // namespace
}  // namespace testsupport
