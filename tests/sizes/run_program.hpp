// Runs a built program and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

namespace tessarilkex::testing {

struct ProgramRun {
  int exitStatus = -1;  // -1 when the program did not exit normally in time
  std::string out;
  std::string err;
};

// Starts `path` with `args`, waits at most `timeoutSeconds` (then kills it by
// its id), and returns its exit status, standard output and standard error.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& args,
                      int timeoutSeconds = 30);

}  // namespace tessarilkex::testing
