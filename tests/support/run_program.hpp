// Runs a program to its end and captures what it wrote, for process-level tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"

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

// What a run reads and where its standard output goes, when not the defaults.
struct ProgramStreams {
  std::optional<std::string> input;  // standard input; /dev/null when absent
  ChildStreams::Output output = ChildStreams::Output::pipe;
};

// As above, with standard input read from a temporary file holding
// streams.input (removed afterwards) and standard output as streams.output
// says; out stays empty unless that is the pipe.
ProgramResult runProgram(const std::string& path, const std::string& argv0,
                         const std::vector<std::string>& args, const ProgramStreams& streams,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace testsupport
