// Runs a program to its end and captures what it wrote, for process-level tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; -1 if it did not exit normally (killed, or failed to start)
  bool timedOut = false;
};

// Starts path with argv = {argv0, args...}, stdin from /dev/null, and reads
// its stdout and stderr until it ends. A run longer than limit is killed
// (by its process id) and reported as timedOut.
ProgramResult runProgram(const std::string& path, const std::string& argv0,
                         const std::vector<std::string>& args,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace testsupport
