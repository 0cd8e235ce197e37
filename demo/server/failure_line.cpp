#include "failure_line.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace server {

std::string errorDescription(int error) {
  const char* description = ::strerrordesc_np(error);
  if (description == nullptr) return "error " + std::to_string(error);
  std::string lower(description);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string failureText(std::string_view operation, std::string_view localAddress,
                        std::string_view call, int error) {
  std::string text;
  text.append(operation).append(" tcp ").append(localAddress).append(": ");
  text.append(call).append(": ").append(errorDescription(error));
  return text;
}

std::string failureLine(std::time_t when, std::string_view text) {
  std::tm local{};
  char stamp[64] = "0000/00/00 00:00:00";
  if (::localtime_r(&when, &local) != nullptr) {
    // tm_year + 1900 cannot overflow an int for any time_t localtime_r accepts.
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  std::string line(stamp);
  line.append(" ").append(text).append("\n");
  return line;
}

void reportFailure(std::string_view text) {
  const std::string line = failureLine(std::time(nullptr), text);
  // One write, so that the line is whole; a failed write is not examined.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace server
