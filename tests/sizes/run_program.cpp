/*
 * Runs a program to its end or to a deadline and returns its exit status with the text it wrote.
 * The child gets two temporary files as standard output and standard error; the parent polls until
 * it ends, kills it when time runs out, and only then reads both files back. A child that cannot
 * be started, is killed or dies of a signal leaves exitStatus at -1.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tessarilkex::testing {
namespace {

// The program writes into unlinked temporary files: no pipe to drain while
// waiting, and nothing left behind.
int anonymousFile() {
  char name[] = "/tmp/tessarilkex-run-XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) unlink(name);
  return fd;
}

std::string readAll(int fd) {
  std::string text;
  // The child wrote through a duplicate of this descriptor, which shares its file offset, so
  // without the rewind reading would start after the text.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

}  // namespace

ProgramRun runProgram(const std::string& path, const std::vector<std::string>& args,
                      int timeoutSeconds) {
  ProgramRun run;
  const int outFd = anonymousFile();
  const int errFd = anonymousFile();
  if (outFd < 0 || errFd < 0) return run;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      kill(pid, SIGKILL);
      // Waits for the killed child to be gone, so that no zombie stays and its files no longer
      // change when they are read.
      waitpid(pid, &status, 0);
    } else if (done == pid && WIFEXITED(status)) {
      run.exitStatus = WEXITSTATUS(status);
    }
  }
  run.out = readAll(outFd);
  run.err = readAll(errFd);
  return run;
}

}  // namespace tessarilkex::testing
