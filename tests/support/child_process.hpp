// A program started for a test, with its standard output and error piped back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using std::chrono::milliseconds;

struct ChildLimits {
  std::optional<unsigned long> openFiles;      // hard RLIMIT_NOFILE, set before exec
  std::optional<unsigned long> openFilesSoft;  // soft RLIMIT_NOFILE; openFiles when unset
  std::optional<int> cpus;                     // run on the first N CPUs this process may use
};

// Where the child's standard streams lead, when not to the defaults: standard
// input from /dev/null, standard output to a pipe the test reads.
struct ChildStreams {
  enum class Output { pipe, full, closed };  // full: /dev/full, every write fails
  std::string inputPath = "/dev/null";
  Output output = Output::pipe;
};

// Starts a program with standard input from /dev/null and standard output and
// error on pipes that the test reads. The destructor kills the child by its pid
// (SIGKILL) and reaps it, so no test leaves a process behind. Throws
// std::runtime_error when the program cannot be started.
class ChildProcess {
 public:
  // argv[0] is the program's path as well as its first argument.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildLimits& limits = {});
  // For a program that is to see an argv[0] other than its path.
  ChildProcess(const std::string& path, const std::vector<std::string>& argv,
               const ChildLimits& limits = {}, const ChildStreams& streams = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Everything the child has written so far (reads what the pipes hold now).
  const std::string& out();
  const std::string& err();

  // Waits until the standard output holds `text` `count` times; false on timeout.
  bool waitForOutput(std::string_view text, milliseconds timeout, std::size_t count = 1);
  // Waits until the standard error holds `text`; false on timeout.
  bool waitForError(std::string_view text, milliseconds timeout);

  // Waits for the child to end and returns its wait status; nullopt on timeout.
  std::optional<int> wait(milliseconds timeout);

  // Closes the reading end of the standard-output pipe.
  void closeOut();

  void kill(int signal);

 private:
  bool pump(milliseconds timeout);  // reads what arrives within timeout; false if nothing could

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> status_;
};

std::size_t countOf(std::string_view text, std::string_view what);

}  // namespace testsupport
