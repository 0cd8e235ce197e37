// The kinds of connection the soak mixes, each one verifying every byte that
// comes back, and the tally they keep.
#pragma once

#include <array>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace reliability {

enum class Scenario : std::size_t {
  pingPong,         // small messages, each echo awaited before the next
  bulk,             // a large stream written while its echo is read
  halfClose,        // send, shut down the sending side, read the echo to its end
  slowReader,       // send far more than the buffers hold, read nothing for seconds
  resetMidEcho,     // send, take part of the echo, then reset the connection
  connectAndClose,  // connect and close at once
};
inline constexpr std::size_t kScenarioCount = 6;

std::string_view scenarioName(Scenario kind);

// Shared by the connections of one io_context, run on one thread; only
// `open` is read from other threads.
struct Tally {
  std::size_t connected = 0;          // connections opened (the server owes each a notice)
  std::atomic<std::size_t> open = 0;  // open right now
  std::map<std::uint16_t, std::size_t> localPorts;  // connections opened, by local port
  std::array<std::size_t, kScenarioCount> completed{};
  std::uint64_t bytesVerified = 0;
  std::size_t resetsInjected = 0;
  std::size_t connectFailures = 0;
  std::chrono::microseconds connectTime{0};  // summed over the connections opened
  std::chrono::microseconds slowestConnect{0};
  std::size_t connectsOverOneSecond = 0;  // a SYN dropped and sent again
  std::size_t failures = 0;
  std::vector<std::string> failureNotes;  // the first few, for the report

  void fail(std::string note);
  void add(const Tally& other);  // every count but `open`
};

// One connection of `kind` to `server`, its sizes and pauses drawn from
// `seed`. Every byte echoed is compared with what was sent; a mismatch, a
// missing or extra byte, an unexpected error or a run longer than `limit`
// counts as a failure in `tally`. Never throws.
asio::awaitable<void> runScenario(Scenario kind, asio::ip::tcp::endpoint server, std::uint64_t seed,
                                  std::chrono::milliseconds limit, Tally& tally);

}  // namespace reliability
