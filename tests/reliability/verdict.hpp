// The drivers' report: one line per criterion, and whether all of them held.
#pragma once

#include <cstdio>
#include <string>

namespace reliability {

class Verdict {
 public:
  void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    ok_ = ok_ && ok;
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
};

}  // namespace reliability
