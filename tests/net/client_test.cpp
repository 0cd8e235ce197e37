// The test client as a process, against a scripted listener of the test's own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <functional>
#include <memory>
#include <thread>

#include "loopback.hpp"
#include "server_process.hpp"

namespace nettest {
namespace {

constexpr std::string_view kRequest = "GET / HTTP/1.0\r\n\r\n";

bool endedCleanly(ChildProcess& client, milliseconds timeout = milliseconds(5000)) {
  const auto status = client.wait(timeout);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 && client.out().empty() &&
         client.err().empty();
}

struct Script {
  const char* name;
  std::function<void(Socket& connection)> reply;  // after the request has arrived
};

// Each script answers the request its own way; the client must end with
// status 0 and print nothing, whatever the answer.
TEST(Client, EndsQuietlyWhateverTheReply) {
  const Script scripts[] = {
      {"closes at once", [](Socket& c) { c.reset(); }},
      {"no line feed, then closes",
       [](Socket& c) {
         sendAll(c.fd(), "no line feed here");
         c.reset();
       }},
      {"resets", [](Socket& c) { resetConnection(c); }},
      // The client stops at the first line feed: the connection stays open
      // and the lines behind it are never waited for.
      {"several lines, stays open", [](Socket& c) { sendAll(c.fd(), "one\ntwo\nthree\n"); }},
  };
  Socket listener = listenLoopback();
  ASSERT_TRUE(listener.valid());
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    auto client = startClient();
    Socket connection = acceptOne(listener.fd());
    ASSERT_TRUE(connection.valid());
    EXPECT_EQ(receive(connection.fd(), kRequest.size()), kRequest);
    script.reply(connection);
    EXPECT_TRUE(endedCleanly(*client)) << client->err();
  }
}

// The client started against the test's own listener, its connection accepted.
class ConnectedClient : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = listenLoopback();
    ASSERT_TRUE(listener_.valid());
    client_ = startClient();
    connection_ = acceptOne(listener_.fd());
    ASSERT_TRUE(connection_.valid());
  }
  Socket listener_;
  std::unique_ptr<ChildProcess> client_;
  Socket connection_;
};

// Exactly the 18 request bytes reach the server, and nothing else.
TEST_F(ConnectedClient, SendsExactlyTheRequest) {
  ASSERT_TRUE(sendAll(connection_.fd(), "GET / HTTP/1.0\r\n"));
  ASSERT_TRUE(endedCleanly(*client_));
  EXPECT_EQ(receiveToEnd(connection_.fd()), std::string(kRequest));
}

// A first line longer than the 4096-byte buffer is read to its end.
TEST_F(ConnectedClient, ReadsALongLineToItsEnd) {
  ASSERT_TRUE(sendAll(connection_.fd(), std::string(10000, 'x')));
  EXPECT_FALSE(client_->wait(milliseconds(300)).has_value()) << "stopped before the line feed";
  ASSERT_TRUE(sendAll(connection_.fd(), "\n"));
  EXPECT_TRUE(endedCleanly(*client_));
}

TEST(Client, NoServerIsOneLineAndStatusOne) {
  auto client = startClient();
  const auto status = client->wait(milliseconds(5000));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  EXPECT_EQ(client->out(), "");
  EXPECT_EQ(client->err(), "client: cannot connect to localhost:2000: connection refused\n");
}

}  // namespace
}  // namespace nettest
