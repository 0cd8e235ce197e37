// One run of a program to completion, for process tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace reliability {

struct ProgramRun {
  bool finished = false;  // ended within the time allowed (killed otherwise)
  int exitStatus = -1;    // when it exited normally; -1 when a signal ended it
  std::string out;        // everything it wrote to standard output
  std::string err;        // everything it wrote to standard error
};

// Runs argv[0] with `argv`, standard input from /dev/null and its output
// collected through temporary files (so a large printout never blocks it).
// A run longer than `limit` is killed by its pid and reported unfinished.
ProgramRun runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// `text` cut at line feeds; a final line feed ends the last line.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace reliability
