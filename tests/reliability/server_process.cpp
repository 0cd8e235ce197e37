/*
 * Starts the server as a child with its output on two pipes, each drained by its own thread that
 * cuts the bytes into lines for the log. The wait status is stored once the child is reaped, and
 * both the liveness check and stopping rest on it. Destruction ends the child before joining the
 * readers, because they read until the pipes end.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace reliability {
namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "driver: %s: %s\n", what, std::strerror(errno));
  std::exit(2);
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv,
                             std::optional<rlim_t> openFiles) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the original pipe ends out of the server; the dup2 copies on 1 and 2 lack
  // the flag and survive.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) die("pipe");
  // Built before the fork, because the child must not allocate.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) die("fork");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0)
      ::_exit(126);
    if (openFiles) {
      const rlimit limit{*openFiles, *openFiles};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends are closed by now; left open, they would keep the readers from ever
  // seeing end of file.
  outReader_ = std::thread([this, fd = out[0]] { drain(fd, false); });
  errReader_ = std::thread([this, fd = err[0]] { drain(fd, true); });
}

ServerProcess::~ServerProcess() {
  if (running()) stop(SIGKILL, std::chrono::seconds(10));
  // The pipes reach end of file once the child (and any child of its) is gone.
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

// A read may split a line: "ab\nc" logs "ab" and holds "c" until more arrives. An unfinished last
// line is logged when reading ends.
void ServerProcess::drain(int fd, bool isError) {
  std::string pending;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string_view line(pending.data() + start, nl - start);
      isError ? log_.addErrorLine(line) : log_.addOutputLine(line);
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) isError ? log_.addErrorLine(pending) : log_.addOutputLine(pending);
  ::close(fd);
}

bool ServerProcess::running() {
  // The system may reuse a reaped pid, so waitpid is not called again once the status is known.
  if (status_) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) status_ = status;
  return !status_;
}

std::optional<int> ServerProcess::stop(int signal, std::chrono::milliseconds timeout) {
  if (running()) ::kill(pid_, signal);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return status_;
}

}  // namespace reliability
