// client: one exchange with the echo server on this machine.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "dial.hpp"
#include "echo_traffic/echo_port.hpp"
#include "first_line.hpp"
#include "standard_streams.hpp"

int main() {
  tessaril::standard_streams::openMissing();
  const std::string port = std::to_string(echotraffic::kEchoPort);
  const tessaril::client::Dialed connection = tessaril::client::dial("localhost", port.c_str());
  if (connection.fd < 0) {
    const std::string line =
        "client: cannot connect to localhost:" + port + ": " + connection.reason + "\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    return 1;
  }

  static constexpr char kRequest[] = "GET / HTTP/1.0\r\n\r\n";
  // MSG_NOSIGNAL: a peer that already left must not end the client by SIGPIPE;
  // the outcome of the write is not examined.
  [[maybe_unused]] ssize_t sent =
      ::send(connection.fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
  tessaril::client::readFirstLine(connection.fd);
  // The connection is left open: ending the process closes it.
  return 0;
}
