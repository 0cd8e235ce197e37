/*
 * Runs a program as a child whose standard output and error go to two unlinked temporary files,
 * polls for its end against a deadline, then reads both files back into the result. A failed fork
 * leaves the result at its defaults. The line splitter works on any text, such as the output so
 * collected.
 */
#include "program_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace reliability {
namespace {

// An unnamed temporary file: gone as soon as it is closed.
int temporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/program-run-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

// The child writes through the same open file description, so the offset is left at the end of its
// output and must be rewound before reading.
std::string readAll(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char chunk[1 << 16];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ProgramRun run;
  const int out = temporaryFile();
  const int err = temporaryFile();
  if (out < 0 || err < 0) {
    run.err = "runProgram: no temporary file";
    return run;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (pid > 0) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Still 0 means the deadline passed. The second waitpid reaps the killed child, and what it
    // wrote until then is still returned.
    if (ended == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    } else {
      run.finished = true;
      run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.out = readAll(out);
    run.err = readAll(err);
  }
  ::close(out);
  ::close(err);
  return run;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  // "a\nb" gives "a" and "b"; "a\n" gives only "a", as nothing follows the line feed.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace reliability
