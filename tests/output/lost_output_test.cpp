// A program whose printout cannot be written says so and fails, for each of
// the programs that write through the checked standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

using Output = testsupport::ChildStreams::Output;

TEST(LostOutput, IsReportedWithTheReasonAndStatus1) {
  struct Program {
    std::string path, name;
    std::vector<std::string> args;
    std::string input;
  };
  const testsupport::ProgramResult printout =
      testsupport::runProgram(TESSARIL_PATH, "Tessaril", {"-s", "28", "-p", "7"});
  ASSERT_EQ(printout.status, 0);
  const std::vector<Program> programs = {
      {TESSARIL_PATH, "Tessaril", {}, ""},
      // Large enough that the printout passes the output buffer before the end.
      {TESSARIL_PATH, "Tessaril", {"-s", "1000000"}, ""},
      {TESSARIL_SIZES_PATH, "tessaril-sizes", {"-n", "1000"}, ""},
      {TESSARIL_EAVESDROP_PATH, "tessaril-eavesdrop", {}, printout.out},
  };
  struct Target {
    Output output;
    std::string reason;
  };
  for (const Program& program : programs) {
    for (const Target& target : {Target{Output::full, "No space left on device"},
                                 Target{Output::closed, "Bad file descriptor"}}) {
      const auto result = testsupport::runProgram(program.path, program.name, program.args,
                                                  {program.input, target.output});
      EXPECT_EQ(result.status, 1) << program.name << ": " << target.reason;
      EXPECT_EQ(result.err, program.name + ": write error: " + target.reason + "\n");
    }
  }
}

}  // namespace
