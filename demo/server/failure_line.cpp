/*
 * Builds failure lines in two ways that share the stamp and description helpers: as std::string
 * where allocating is allowed, and in a FixedText on the stack for queueFailure, which must work
 * when memory has run out. A caller of queueFailure makes the failureCall text beforehand, so only
 * the stamp and the error are added at the time of failure.
 */
#include "failure_line.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace server {
namespace {

// The zero date stays in the line when localtime_r cannot convert `when`.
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
    // Converting to unsigned before negating keeps INT_MIN well defined: -5 becomes 2^64 - 5,
    // whose negation is 5.
    line.appendNumber(error < 0 ? -static_cast<std::uint64_t>(error) : error);
    return;
  }
  for (; *description != '\0'; ++description) {
    // tolower accepts only unsigned char values and EOF, so a negative plain char has to be
    // converted first.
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

void reportFailure(std::string_view text) {
  const std::string line = failureLine(std::time(nullptr), text);
  // One write, so that the line is whole; a failed write is not examined.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

void queueFailure(LineQueue& errors, std::string_view call, int error) noexcept {
  // A text beyond FixedText's capacity loses its tail, but endLine still closes it with a line
  // feed, as LineQueue::push expects.
  FixedText line;
  appendStamp(line, std::time(nullptr));
  line.append(call).append(": ");
  appendErrorDescription(line, error);
  errors.push(line.endLine().view());
}

}  // namespace server
