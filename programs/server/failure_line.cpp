#include "failure_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tessaril::server {
namespace {

void appendStamp(FixedText& line, std::time_t when) noexcept {
  std::tm local{};
  char stamp[64] = "0000/00/00 00:00:00";
  if (::localtime_r(&when, &local) != nullptr) {
    // tm_year + 1900 cannot overflow an int for any time_t localtime_r accepts.
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  line.append(stamp).append(" ");
}

void appendErrorDescription(FixedText& line, int error) noexcept {
  const char* description = ::strerrordesc_np(error);
  if (description == nullptr) {
    line.append("error ");
    if (error < 0) line.append("-");
    line.appendNumber(error < 0 ? -static_cast<std::uint64_t>(error) : error);
    return;
  }
  for (; *description != '\0'; ++description) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(*description)));
    line.append(std::string_view(&lower, 1));
  }
}

}  // namespace

std::string errorDescription(int error) {
  FixedText text;
  appendErrorDescription(text, error);
  return std::string(text.view());
}

std::string failureCall(std::string_view operation, std::string_view localAddress,
                        std::string_view call) {
  std::string text;
  text.append(operation).append(" tcp ").append(localAddress).append(": ").append(call);
  return text;
}

std::string failureText(std::string_view operation, std::string_view localAddress,
                        std::string_view call, int error) {
  return failureCall(operation, localAddress, call).append(": ").append(errorDescription(error));
}

std::string failureLine(std::time_t when, std::string_view text) {
  FixedText stamp;
  appendStamp(stamp, when);
  return std::string(stamp.view()).append(text).append("\n");
}

bool writeBounded(int fd, std::string_view line, std::chrono::milliseconds limit) noexcept {
  // A pipe without reader fails the write with EPIPE and no signal.
  sigset_t brokenPipe;
  ::sigemptyset(&brokenPipe);
  ::sigaddset(&brokenPipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
  // A pipe or FIFO is written through a description of its own, made
  // non-blocking, so that a full one is never waited on and the descriptor
  // shared with whoever started the server keeps its mode. (A FIFO without
  // reader cannot be opened so: the line could not get out anyway.)
  int target = fd;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    target = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (target < 0 && errno == ENXIO) return false;
    if (target < 0) target = fd;  // no /proc: the wait for room below bounds it still
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool whole = false;
  for (;;) {
    // Waits for room first, so that even a blocking descriptor takes the line
    // (at most a page, which a pipe with room takes at once) without waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{target, POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::write(target, line.data(), line.size());
    if (n > 0) line.remove_prefix(static_cast<std::size_t>(n));
    if (line.empty()) {
      whole = true;
      break;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  if (target != fd) ::close(target);
  // Taken back, so that the process ends by its status as a broken pipe never mattered.
  const timespec now{};
  while (::sigtimedwait(&brokenPipe, nullptr, &now) == SIGPIPE) {
  }
  return whole;
}

void reportFailure(std::string_view text) {
  const std::string line = failureLine(std::time(nullptr), text);
  // One write, so that the line is whole, or nothing; what happened is not examined.
  writeBounded(STDERR_FILENO, line, kReportLimit);
}

void queueFailure(LineQueue& errors, std::string_view call, int error) noexcept {
  FixedText line;
  appendStamp(line, std::time(nullptr));
  line.append(call).append(": ");
  appendErrorDescription(line, error);
  errors.push(line.endLine().view());
}

}  // namespace tessaril::server
