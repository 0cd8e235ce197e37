/*
 * Opens one TCP connection to an echo server, puts one exchange through it and books the result in
 * a Tally. runScenario connects, seeds a generator and races exercise against the time limit;
 * exercise picks the exchange, which is put together from send, receive and expectEnd. Sender and
 * receiver both derive the bytes from the same stream seed, so nothing sent has to be kept for the
 * comparison. The helpers report trouble by throwing, and runScenario turns a failed exchange into
 * a failure note.
 */
#include "echo_mix.hpp"

#include <algorithm>
#include <asio/buffer.hpp>
#include <asio/connect.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <random>
#include <span>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "byte_pattern.hpp"
#include "echo_traffic/expected_echo.hpp"

namespace reliability {
namespace {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using std::chrono::milliseconds;

// Caps the buffers of send and receive, so a connection's memory does not grow with its stream.
constexpr std::size_t kChunk = 16384;
constexpr std::size_t kKeptNotes = 10;

asio::awaitable<void> pause(milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
}

// The pattern depends on seed and offset, not on how the stream is cut: 40000 bytes go out as
// 16384, 16384 and 7232.
asio::awaitable<void> send(tcp::socket& socket, std::uint64_t seed, std::size_t total) {
  std::vector<std::uint8_t> chunk(std::min(total, kChunk));
  for (std::size_t offset = 0; offset < total;) {
    const std::size_t n = std::min(chunk.size(), total - offset);
    echotraffic::fillPattern(seed, offset, std::span(chunk.data(), n));
    co_await asio::async_write(socket, asio::buffer(chunk.data(), n), asio::use_awaitable);
    offset += n;
  }
}

// The shutdown must follow the last write; it closes only the sending side, so the echo can still
// be read.
asio::awaitable<void> sendThenShutdown(tcp::socket& socket, std::uint64_t seed, std::size_t total) {
  co_await send(socket, seed, total);
  socket.shutdown(tcp::socket::shutdown_send);
}

// Reads exactly `total` bytes and checks each against the stream.
asio::awaitable<void> receive(tcp::socket& socket, std::uint64_t seed, std::size_t total,
                              Tally& tally) {
  std::vector<std::uint8_t> got(std::min(total, kChunk));
  // One block, the whole of what was sent.
  echotraffic::ExpectedEcho echo(total, [seed](std::uint64_t) { return seed; });
  while (echo.received() < total) {
    const std::size_t offset = echo.received();
    // Never asks for more than is still owed, so surplus bytes stay in the socket for expectEnd to
    // find. With 20000 expected and 16384 received, the next read takes at most 3616.
    const std::size_t room = std::min(got.size(), total - offset);
    std::error_code ec;
    const std::size_t n = co_await socket.async_read_some(
        asio::buffer(got.data(), room), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof)
      throw std::runtime_error("echo ended after " + std::to_string(offset) + " of " +
                               std::to_string(total) + " bytes");
    if (ec) throw std::system_error(ec);
    if (echo.take(std::span(got.data(), n), 1, [](std::uint64_t) {}).differing != 0)
      throw std::runtime_error("echo differs within bytes " + std::to_string(offset) + ".." +
                               std::to_string(offset + n));
    // Reached only when the whole read matched; a read with a difference adds nothing.
    tally.bytesVerified += n;
  }
}

// After the echo, the server's end of the stream and nothing before it.
asio::awaitable<void> expectEnd(tcp::socket& socket) {
  std::uint8_t extra[256];
  std::error_code ec;
  // One surplus byte is enough to fail, so a single read decides; the count reported is that
  // read's, not the whole surplus.
  const std::size_t n = co_await socket.async_read_some(
      asio::buffer(extra), asio::redirect_error(asio::use_awaitable, ec));
  if (ec == asio::error::eof) co_return;
  if (ec) throw std::system_error(ec);
  throw std::runtime_error(std::to_string(n) + " bytes beyond the echo");
}

asio::awaitable<void> receiveThenEnd(tcp::socket& socket, std::uint64_t seed, std::size_t total,
                                     milliseconds wait, Tally& tally) {
  if (wait.count() > 0) co_await pause(wait);
  co_await receive(socket, seed, total, tally);
  co_await expectEnd(socket);
}

// Runs 1 to 16 rounds of 1 to 1024 bytes, each with its own stream seed. The pauses of 0 to 249 ms
// can add up to 16 * 249 = 3984 ms, which the caller's limit has to leave room for.
asio::awaitable<void> pingPong(tcp::socket& socket, std::mt19937_64& rng, Tally& tally) {
  const std::size_t rounds = 1 + rng() % 16;
  for (std::size_t r = 0; r < rounds; ++r) {
    const std::uint64_t stream = rng();
    const std::size_t size = 1 + rng() % 1024;
    co_await send(socket, stream, size);
    co_await receive(socket, stream, size, tally);
    co_await pause(milliseconds(rng() % 250));
  }
  socket.shutdown(tcp::socket::shutdown_send);
  co_await expectEnd(socket);
}

asio::awaitable<void> bulk(tcp::socket& socket, std::mt19937_64& rng, std::size_t least,
                           std::size_t spread, milliseconds readerWait, Tally& tally) {
  const std::uint64_t stream = rng();
  const std::size_t total = least + rng() % spread;
  // Both halves run at once: writing everything first could block for good once the unread echo
  // filled the buffers. If one half throws, the other is cancelled.
  co_await (sendThenShutdown(socket, stream, total) &&
            receiveThenEnd(socket, stream, total, readerWait, tally));
}

asio::awaitable<void> resetMidEcho(tcp::socket& socket, std::mt19937_64& rng, Tally& tally) {
  const std::uint64_t stream = rng();
  // Small enough for the socket buffers to take without our reading.
  const std::size_t total = 16384 + rng() % 49152;
  co_await send(socket, stream, total);
  // Takes at most half the echo, so the rest is still outstanding at the reset: of 20000 bytes, 1
  // to 10000 are read.
  co_await receive(socket, stream, 1 + rng() % (total / 2), tally);
  socket.set_option(asio::socket_base::linger(true, 0));
  socket.close();  // with linger 0: a reset, whatever the server is doing
  ++tally.resetsInjected;
}

asio::awaitable<void> exercise(Scenario kind, tcp::socket& socket, std::mt19937_64& rng,
                               Tally& tally) {
  switch (kind) {
    case Scenario::pingPong:
      co_await pingPong(socket, rng, tally);
      break;
    case Scenario::bulk:
      // Totals run from least to least + spread - 1, here 16384 to 278527 bytes.
      co_await bulk(socket, rng, 16384, 262144, milliseconds(0), tally);
      break;
    case Scenario::halfClose:
      co_await bulk(socket, rng, 1, 65536, milliseconds(0), tally);
      break;
    case Scenario::slowReader:
      // Far beyond the socket buffers, so the server's writes stall meanwhile.
      co_await bulk(socket, rng, 262144, 786432, milliseconds(1000 + rng() % 3000), tally);
      break;
    case Scenario::resetMidEcho:
      co_await resetMidEcho(socket, rng, tally);
      break;
    case Scenario::connectAndClose:
      socket.close();
      break;
  }
}

// Counts the connection as open for as long as it lives.
class Opened {
 public:
  Opened(Tally& tally, std::uint16_t localPort) : tally_(tally) {
    ++tally_.connected;
    ++tally_.localPorts[localPort];
    tally_.open.fetch_add(1, std::memory_order_relaxed);
  }
  // Runs on every way out of runScenario's scope, timeouts included; `connected` and `localPorts`
  // keep their counts.
  ~Opened() { tally_.open.fetch_sub(1, std::memory_order_relaxed); }
  // A copy would lower `open` a second time for one connection.
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

 private:
  Tally& tally_;
};

}  // namespace

std::string_view scenarioName(Scenario kind) {
  // Indexed by the enumerator's value, so the order must follow Scenario: slowReader is 3 and
  // gives "slow reader".
  static constexpr std::string_view names[kScenarioCount] = {
      "ping-pong", "bulk", "half-close", "slow reader", "reset mid-echo", "connect-and-close"};
  return names[static_cast<std::size_t>(kind)];
}

void Tally::fail(std::string note) {
  ++failures;
  if (failureNotes.size() < kKeptNotes) failureNotes.push_back(std::move(note));
}

// Sums the counts, but takes the larger slowestConnect. Own notes come first: 7 here and 5 there
// leave 10, while `failures` still grows by the full number.
void Tally::add(const Tally& other) {
  connected += other.connected;
  for (const auto& [port, n] : other.localPorts) localPorts[port] += n;
  for (std::size_t k = 0; k < kScenarioCount; ++k) completed[k] += other.completed[k];
  bytesVerified += other.bytesVerified;
  resetsInjected += other.resetsInjected;
  connectFailures += other.connectFailures;
  connectTime += other.connectTime;
  slowestConnect = std::max(slowestConnect, other.slowestConnect);
  connectsOverOneSecond += other.connectsOverOneSecond;
  failures += other.failures;
  for (const auto& note : other.failureNotes)
    if (failureNotes.size() < kKeptNotes) failureNotes.push_back(note);
}

asio::awaitable<void> runScenario(Scenario kind, tcp::endpoint server, std::uint64_t seed,
                                  milliseconds limit, Tally& tally) {
  const auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  std::error_code ec;
  const auto connectStart = std::chrono::steady_clock::now();
  co_await socket.async_connect(server, asio::redirect_error(asio::use_awaitable, ec));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - connectStart);
  // Booked before `ec` is looked at, so failed attempts count in the times too.
  tally.connectTime += took;
  tally.slowestConnect = std::max(tally.slowestConnect, took);
  if (took >= std::chrono::seconds(1)) ++tally.connectsOverOneSecond;
  if (ec) {
    ++tally.connectFailures;
    tally.fail("connect: " + ec.message());
    co_return;
  }
  // Made only after a successful connect, and before exercise, which may close the socket and with
  // it lose the local port.
  const Opened opened(tally, socket.local_endpoint().port());
  std::mt19937_64 rng(seed);
  try {
    // Index 0 means the exchange finished first, 1 that the limit did. The loser is cancelled and
    // has ended before this resumes, so nothing still uses the socket or `rng`. The limit does not
    // cover the connect.
    const auto outcome = co_await (exercise(kind, socket, rng, tally) || pause(limit));
    if (outcome.index() == 1) {
      tally.fail(std::string(scenarioName(kind)) + ": no end within " +
                 std::to_string(limit.count()) + " ms");
      co_return;
    }
    ++tally.completed[static_cast<std::size_t>(kind)];
  } catch (const std::exception& e) {
    tally.fail(std::string(scenarioName(kind)) + ": " + e.what());
  }
}

}  // namespace reliability
