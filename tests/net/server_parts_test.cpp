// The server's parts that need no process: the backlog setting and the
// failure line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "backlog.hpp"
#include "failure_line.hpp"

namespace {

TEST(Backlog, SettingIsCappedOrFallsBack) {
  const struct {
    const char* text;
    int backlog;
  } cases[] = {
      {"4096\n", 4096},
      {"1", 1},
      {"  511  \n", 511},
      {"65535\n", 65535},
      {"65536\n", 65535},
      {"4294967296\n", 65535},
      {"99999999999999999999999\n", 65535},
      {"0\n", 128},
      {"-1\n", 128},
      {"+5\n", 128},
      {"12abc\n", 128},
      {"abc\n", 128},
      {"", 128},
      {"\n", 128},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server::backlogFromSetting(c.text), c.backlog) << '"' << c.text << '"';
  }
}

TEST(FailureLine, TextNamesOperationAddressCallAndReason) {
  EXPECT_EQ(server::failureText("listen", ":2000", "bind", EADDRINUSE),
            "listen tcp :2000: bind: address already in use");
  EXPECT_EQ(server::failureText("accept", "[::]:2000", "accept4", EMFILE),
            "accept tcp [::]:2000: accept4: too many open files");
  EXPECT_EQ(server::errorDescription(100000), "error 100000");
}

TEST(FailureLine, PrefixIsLocalTimeWithLeadingZeros) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2019-03-04 05:06:07 UTC
  EXPECT_EQ(server::failureLine(1551675967, "x"), "2019/03/04 05:06:07 x\n");
}

}  // namespace
