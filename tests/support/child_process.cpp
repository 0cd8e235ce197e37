#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// In the child: tells the parent through `reportFd` what went wrong, and ends.
[[noreturn]] void failChild(int reportFd, int code) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
  ::_exit(code);
}

// In the child between fork and exec: only async-signal-safe calls. `reportFd`
// closes on exec, so the parent reads nothing from it when the exec succeeds.
[[noreturn]] void becomeChild(const char* path, char* const* argv, const ChildLimits& limits,
                              const char* inputPath, ChildStreams::Output output, int outFd,
                              int errFd, int reportFd, const cpu_set_t& cpus) {
  const int input = ::open(inputPath, O_RDONLY);
  if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) {
    failChild(reportFd, 126);
  }
  if (output == ChildStreams::Output::full) {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || ::dup2(full, 1) < 0) failChild(reportFd, 126);
  } else if (output == ChildStreams::Output::closed) {
    ::close(1);
  }
  if (limits.openFiles) {
    const rlimit limit{limits.openFilesSoft.value_or(*limits.openFiles), *limits.openFiles};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) failChild(reportFd, 126);
  }
  if (limits.addressSpace) {
    const rlimit limit{*limits.addressSpace, *limits.addressSpace};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) failChild(reportFd, 126);
  }
  if (limits.cpus && ::sched_setaffinity(0, sizeof cpus, &cpus) != 0) failChild(reportFd, 126);
  // The programs are tested with the dispositions a shell gives them, whatever
  // the test runner itself inherited.
  ::signal(SIGPIPE, SIG_DFL);
  // The test's descriptors (its listeners, its sockets) must not leak into the child.
  for (int fd = 3; fd < reportFd; ++fd) ::close(fd);
  ::closefrom(reportFd + 1);
  ::execv(path, argv);
  failChild(reportFd, 127);
}

// The errno the child reported before it ended, or 0 once it has exec'd.
int childFailure(int reportFd) {
  int error = 0;
  ssize_t n = 0;
  while ((n = ::read(reportFd, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return n == sizeof error ? error : 0;
}

// Where execv finds `program`: as given when it names a path, else the first
// executable of that name in PATH. Looked up before fork, because the child
// may call only async-signal-safe functions.
std::string onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return program;  // execv then fails, and the error names the program
}

// Hands each line of `fd` to `lines` until the end of the stream, then closes
// it and counts itself out of `running`.
void readLines(int fd, Stream stream, const LineSink& lines, std::atomic<int>& running) {
  std::string pending;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      lines(stream, std::string_view(pending).substr(start, end - start));
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) lines(stream, pending);
  ::close(fd);
  --running;
}

cpu_set_t firstCpus(int count) {
  cpu_set_t allowed;
  cpu_set_t chosen;
  CPU_ZERO(&allowed);
  CPU_ZERO(&chosen);
  ::sched_getaffinity(0, sizeof allowed, &allowed);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  return chosen;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildLimits& limits)
    : ChildProcess(argv.at(0), argv, limits) {}

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& argv,
                           const ChildLimits& limits, const ChildStreams& streams) {
  int outPipe[2];
  int errPipe[2];
  int reportPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throw std::runtime_error("pipe2 failed");
  }
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) {
    for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    throw std::runtime_error("pipe2 failed");
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const cpu_set_t cpus = firstCpus(limits.cpus.value_or(0));
  const std::string program = onPath(path);

  pid_ = ::fork();
  if (pid_ == 0) {
    becomeChild(program.c_str(), args.data(), limits, streams.inputPath.c_str(), streams.output,
                outPipe[1], errPipe[1], reportPipe[1], cpus);
  }
  for (const int fd : {outPipe[1], errPipe[1], reportPipe[1]}) ::close(fd);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  if (pid_ < 0) {
    ::close(reportPipe[0]);
    ::close(outFd_);
    ::close(errFd_);
    throw std::runtime_error("fork failed");
  }
  const int failure = childFailure(reportPipe[0]);
  ::close(reportPipe[0]);
  if (failure != 0) {
    // The child has ended already; reap it so that nothing is left behind.
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(outFd_);
    ::close(errFd_);
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(failure));
  }
  ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
  ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildLimits& limits,
                           LineSink lines)
    : ChildProcess(argv, limits) {
  lines_ = std::move(lines);
  for (const int fd : {outFd_, errFd_}) ::fcntl(fd, F_SETFL, 0);  // the readers block
  readersRunning_ = 2;
  outReader_ =
      std::thread(readLines, outFd_, Stream::out, std::cref(lines_), std::ref(readersRunning_));
  outFd_ = -1;
  errReader_ =
      std::thread(readLines, errFd_, Stream::err, std::cref(lines_), std::ref(readersRunning_));
  errFd_ = -1;
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
  // The pipes end once the child, and any child of its, is gone.
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

bool ChildProcess::pump(milliseconds timeout) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
  if (ready <= 0) {
    if (fds[0].fd < 0 && fds[1].fd < 0) std::this_thread::sleep_for(timeout);
    return false;
  }
  bool any = false;
  char chunk[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
    if (n > 0) {
      (i == 0 ? out_ : err_).append(chunk, static_cast<std::size_t>(n));
      any = true;
    } else if (n == 0 || errno != EAGAIN) {
      // The child closed its end: stop polling it rather than spin on it.
      ::close(fds[i].fd);
      (i == 0 ? outFd_ : errFd_) = -1;
    }
  }
  return any;
}

const std::string& ChildProcess::out() {
  while (pump(milliseconds(0))) {
  }
  return out_;
}

const std::string& ChildProcess::err() {
  while (pump(milliseconds(0))) {
  }
  return err_;
}

bool ChildProcess::waitForOutput(std::string_view text, milliseconds timeout, std::size_t count) {
  const auto deadline = Clock::now() + timeout;
  while (countOf(out(), text) < count) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pump(std::min(left, milliseconds(50)));
  }
  return true;
}

bool ChildProcess::waitForError(std::string_view text, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (err().find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pump(std::min(left, milliseconds(50)));
  }
  return true;
}

std::optional<int> ChildProcess::wait(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() >= deadline) break;
    // Draining the pipes meanwhile keeps a chatty child from blocking on them.
    out();
    std::this_thread::sleep_for(milliseconds(5));
  }
  if (status_) out();
  return status_;
}

bool ChildProcess::waitForLinesEnd(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (readersRunning_ > 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

void ChildProcess::closeOut() {
  out();
  if (outFd_ >= 0) ::close(outFd_);
  outFd_ = -1;
}

void ChildProcess::kill(int signal) {
  if (!status_) ::kill(pid_, signal);  // once reaped, the pid may be another process's
}

std::size_t countOf(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

std::string statusText(int waitStatus) {
  if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    const char* name = ::sigabbrev_np(signal);
    return "signal " + std::to_string(signal) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : "");
  }
  return "wait status " + std::to_string(waitStatus);
}

}  // namespace testsupport
