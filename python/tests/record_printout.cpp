// Prints, for `record_printout S P CLOCK PEER_CLOCK`, the text form of the
// record that New(S, P, CLOCK) makes; a line "--"; and its text form once it
// holds the public value of New(S, P, PEER_CLOCK) as PeerD and has computed fa.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <tessarilkex/tessarilkex.hpp>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: record_printout S P CLOCK PEER_CLOCK\n";
    return 2;
  }
  const std::int64_t s = std::strtoll(argv[1], nullptr, 10);
  const std::int64_t p = std::strtoll(argv[2], nullptr, 10);
  const std::int64_t clock = std::strtoll(argv[3], nullptr, 10);
  const std::int64_t peerClock = std::strtoll(argv[4], nullptr, 10);
  auto record = tessarilkex::TessarilKEx::New(s, p, clock);
  std::cout << record << "\n--\n";
  record.PeerD = tessarilkex::TessarilKEx::New(s, p, peerClock).D();
  record.FA();
  std::cout << record << '\n';
}
