#include "server_process.hpp"

namespace nettest {

std::unique_ptr<ChildProcess> startServer(const ChildLimits& limits) {
  auto server = std::make_unique<ChildProcess>(std::vector<std::string>{SERVER_PATH}, limits);
  if (!server->waitForOutput("Serving on port 2000\n", milliseconds(5000))) return nullptr;
  return server;
}

std::unique_ptr<ChildProcess> startClient() {
  return std::make_unique<ChildProcess>(std::vector<std::string>{CLIENT_PATH});
}

}  // namespace nettest
