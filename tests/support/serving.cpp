/*
 * Alternates between asking the caller's callback for the announcement and polling the server for
 * its end, so a server that dies early is reported at once instead of after the whole timeout.
 */
#include "serving.hpp"

namespace testsupport {

std::optional<std::string> awaitServing(ChildProcess& server,
                                        const std::function<bool(milliseconds slice)>& announced,
                                        milliseconds timeout) {
  // Built by appending: GCC 12 under the sanitizers misreads a chain of
  // string additions as an overlapping copy (-Wrestrict).
  std::string line = "the server ";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!announced(milliseconds(100))) {
    if (const std::optional<int> status = server.wait(milliseconds(0))) {
      // The exit can be seen before the reader threads have delivered the last lines; without
      // readers this returns immediately.
      server.waitForLinesEnd(milliseconds(2000));
      line.append("ended before it announced \"").append(kServingLine).append("\": ");
      return line.append(statusText(*status));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // Whole seconds print as such: 60000 gives "60 s", 1500 gives "1500 ms".
      const bool seconds = timeout.count() % 1000 == 0;
      line.append("did not announce \"").append(kServingLine).append("\" within ");
      line.append(std::to_string(seconds ? timeout.count() / 1000 : timeout.count()));
      return line.append(seconds ? " s" : " ms");
    }
  }
  return std::nullopt;
}

}  // namespace testsupport
