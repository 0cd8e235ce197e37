// A program started for a test, with its standard output and error piped back.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

using std::chrono::milliseconds;

// Each unset limit is left as the test runner has it; a designated
// initializer names only the limits it sets.
struct ChildLimits {
  std::optional<unsigned long> openFiles{};      // hard RLIMIT_NOFILE, set before exec
  std::optional<unsigned long> openFilesSoft{};  // soft RLIMIT_NOFILE; openFiles when unset
  std::optional<int> cpus{};                     // run on the first N CPUs this process may use
  std::optional<unsigned long> addressSpace{};   // RLIMIT_AS in bytes (soft and hard), before exec
};

// Where the child's standard streams lead, when not to the defaults: standard
// input from /dev/null, standard output to a pipe the test reads.
struct ChildStreams {
  enum class Output { pipe, full, closed };  // full: /dev/full, every write fails
  std::string inputPath = "/dev/null";
  Output output = Output::pipe;
};

enum class Stream { out, err };

// Receives each line a child writes, without its line feed (and a last line
// that has none), in the order written on that stream. Called on the two
// reader threads, one per stream, so it must be safe to call from both at once.
using LineSink = std::function<void(Stream, std::string_view line)>;

// Starts a program with standard input from /dev/null and standard output and
// error on pipes. A program named without a "/" is looked up in PATH. Its
// output is either kept for the test to read (out(), err(), waitFor...) as
// the test waits, or, with a LineSink, drained line by line by two threads for
// as long as the child lives, so that a child writing more than the test ever
// reads never blocks on a full pipe. The destructor kills the child by its pid
// (SIGKILL), reaps it and joins the readers, so no test leaves a process or a
// thread behind. Throws std::runtime_error when the program cannot be started.
class ChildProcess {
 public:
  // argv[0] is the program's path as well as its first argument.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildLimits& limits = {});
  // For a program that is to see an argv[0] other than its path.
  ChildProcess(const std::string& path, const std::vector<std::string>& argv,
               const ChildLimits& limits = {}, const ChildStreams& streams = {});
  // Line mode: every line goes to `lines`, from the start of the child until
  // its end; what `lines` refers to must outlive this object. out() and err()
  // stay empty.
  ChildProcess(const std::vector<std::string>& argv, const ChildLimits& limits, LineSink lines);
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
  // True while the child has not ended (reaps it when it has).
  bool running() { return !wait(milliseconds(0)); }

  // Line mode: waits until both streams have ended (every line of the child
  // handed over); false on timeout.
  bool waitForLinesEnd(milliseconds timeout);

  // Closes the reading end of the standard-output pipe.
  void closeOut();

  // Sends `signal` to the child, unless it has ended and been reaped.
  void kill(int signal);

 private:
  bool pump(milliseconds timeout);  // reads what arrives within timeout; false if nothing could

  pid_t pid_ = -1;
  int outFd_ = -1;  // -1 in line mode, where the readers own the pipes
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> status_;
  LineSink lines_;
  std::atomic<int> readersRunning_{0};
  std::thread outReader_;
  std::thread errReader_;
};

std::size_t countOf(std::string_view text, std::string_view what);

// A wait status as text: "exit status N", "signal N (NAME)".
std::string statusText(int waitStatus);

}  // namespace testsupport
