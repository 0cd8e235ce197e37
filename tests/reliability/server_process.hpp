// The server under test, started as a child whose output lines are counted
// as they arrive.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server_log.hpp"

namespace reliability {

class ServerProcess {
 public:
  // Runs `argv` (the server, or a tool wrapping it) with standard input from
  // /dev/null and its standard output and error drained into log() by two
  // threads, so the server never blocks on a full pipe. `openFiles` sets the
  // child's soft and hard RLIMIT_NOFILE before it starts. Exits the driver
  // with a message when the program cannot be started.
  ServerProcess(const std::vector<std::string>& argv, std::optional<rlim_t> openFiles);
  // Kills the child by its pid if it still runs, reaps it and joins the readers.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }
  const ServerLog& log() const { return log_; }

  // True while the child has not ended (reaps it when it has).
  bool running();

  // Sends `signal`, waits up to `timeout` for the end and returns the wait
  // status; nothing when it did not end in time.
  std::optional<int> stop(int signal, std::chrono::milliseconds timeout);

 private:
  void drain(int fd, bool isError);

  pid_t pid_ = -1;
  std::optional<int> status_;
  ServerLog log_;
  std::thread outReader_;
  std::thread errReader_;
};

}  // namespace reliability
