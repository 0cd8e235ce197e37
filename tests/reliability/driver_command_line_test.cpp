// The reliability drivers refuse a bad command line before they start
// anything: status 2, a line naming the argument and the reason, the usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

struct BadCommandLine {
  const char* driver;
  std::vector<std::string> args;
  std::string says;
};

TEST(DriverCommandLine, RefusesBadArgumentsWithStatus2) {
  const BadCommandLine cases[] = {
      {SOAK_PATH, {"--connections", "0", "--", "server"}, "--connections must be a positive"},
      {SOAK_PATH, {"--min-open", "-1", "--", "server"}, "--min-open must be a non-negative"},
      {SOAK_PATH, {"--only", "bulkk", "--", "server"}, "unknown kind \"bulkk\""},
      {SOAK_PATH, {"--no-memory-check=1", "--", "server"}, "--no-memory-check takes no value"},
      {SOAK_PATH, {"--seconds"}, "--seconds needs a value"},
      {SOAK_PATH, {"--frob", "--", "server"}, "unknown argument \"--frob\""},
      {SOAK_PATH, {"server"}, "unknown argument \"server\""},
      {SOAK_PATH, {"--seconds", "1", "--"}, "no server command after --"},
      {FD_EXHAUSTION_PATH, {"--over", "x", "--", "server"}, "--over must be a positive"},
      {FD_EXHAUSTION_PATH, {"--limit", "5"}, "no server command after --"},
  };
  for (const BadCommandLine& c : cases) {
    const testsupport::ProgramResult r = testsupport::runProgram(c.driver, "driver", c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nusage: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.says;
  }
}

// A server that ends before it serves (here: as when port 2000 is taken) is
// reported at once, with its exit status and its standard error.
TEST(DriverCommandLine, ReportsAServerThatEndsBeforeServingAtOnce) {
  const std::string server = "echo 'listen tcp :2000: bind: address already in use' >&2; exit 1";
  for (const char* driver : {SOAK_PATH, FD_EXHAUSTION_PATH}) {
    SCOPED_TRACE(driver);
    const testsupport::ProgramResult r = testsupport::runProgram(
        driver, "driver", {"--", "/bin/sh", "-c", server}, std::chrono::seconds(10));
    ASSERT_FALSE(r.timedOut) << "the driver waited for a server that had ended";
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("FAIL the server ended before it announced \"Serving on port 2000\": "
                         "exit status 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("standard error: listen tcp :2000: bind: address already in use\n"),
              std::string::npos)
        << r.out;
  }
}

}  // namespace
