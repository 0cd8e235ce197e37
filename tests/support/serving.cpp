#include "serving.hpp"

namespace testsupport {

std::optional<std::string> awaitServing(ChildProcess& server,
                                        const std::function<bool(milliseconds slice)>& announced,
                                        milliseconds timeout) {
  const std::string quoted = "\"" + std::string(kServingLine) + "\"";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!announced(milliseconds(100))) {
    if (const std::optional<int> status = server.wait(milliseconds(0))) {
      server.waitForLinesEnd(milliseconds(2000));
      return "the server ended before it announced " + quoted + ": " + statusText(*status);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const bool seconds = timeout.count() % 1000 == 0;
      return "the server did not announce " + quoted + " within " +
             std::to_string(seconds ? timeout.count() / 1000 : timeout.count()) +
             (seconds ? " s" : " ms");
    }
  }
  return std::nullopt;
}

}  // namespace testsupport
