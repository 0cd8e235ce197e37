/*
 * Launches the built server and client as child processes: the server is handed over only once its
 * serving line was seen, the client at once.
 */
#include "server_process.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "serving.hpp"

namespace nettest {

std::unique_ptr<ChildProcess> startServer(const ChildLimits& limits) {
  auto server = std::make_unique<ChildProcess>(std::vector<std::string>{SERVER_PATH}, limits);
  const std::string line = std::string(testsupport::kServingLine) + "\n";
  const std::optional<std::string> failure = testsupport::awaitServing(
      *server, [&](milliseconds slice) { return server->waitForOutput(line, slice); },
      milliseconds(5000));
  if (!failure) return server;
  // Printed before returning, because the child's captured standard error is destroyed together
  // with `server`.
  std::fprintf(stderr, "%s; its standard error:\n%s", failure->c_str(), server->err().c_str());
  return nullptr;
}

std::unique_ptr<ChildProcess> startClient() {
  return std::make_unique<ChildProcess>(std::vector<std::string>{CLIENT_PATH});
}

}  // namespace nettest
