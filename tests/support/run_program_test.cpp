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
