// Tessaril: both parties of one key exchange in one process, printed before
// and after they swap their public values.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "checked_stdout.hpp"
#include "flags.hpp"

namespace {

// A run's time and memory grow with s (O(s) per value, five values per
// party, each printed in hex); 2^26 bits keeps a run within a few GiB.
constexpr std::int64_t maxSecretBits = std::int64_t{1} << 26;

std::optional<std::string> withinSecretBound(std::int64_t s) {
  if (s <= maxSecretBits) return std::nullopt;
  return "exceeds the supported maximum of " + std::to_string(maxSecretBits) + " bits";
}

}  // namespace

int main(int argc, char** argv) {
  tessaril::FlagSet flags;
  flags.defineInt64("s", 256, "Size in bits of secret (fa,fa2)", withinSecretBound);
  flags.defineInt64("p", 64, "Size in bits of shared public portion (b,b2)");

  const std::string_view program = argc > 0 ? argv[0] : "Tessaril";
  std::vector<std::string_view> args;
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  const tessaril::ParseOutcome outcome = flags.parse(args);
  if (outcome.status != tessaril::ParseOutcome::Status::parsed) {
    if (outcome.status == tessaril::ParseOutcome::Status::failed)
      std::cerr << outcome.message << '\n';
    std::cerr << flags.usage(program);
    return 2;
  }
  const std::int64_t s = *flags.int64("s");
  const std::int64_t p = *flags.int64("p");

  using tessarilkex::TessarilKEx;
  tessaril::CheckedStdout checkedOut;
  std::ostream& out = checkedOut.stream();
  out << "s=" << s << " p=" << p << '\n';
  TessarilKEx alice = TessarilKEx::New(s, p);
  TessarilKEx bob = TessarilKEx::New(s, p);
  out << "ALICE:\n" << alice << '\n';
  out << "BOB:\n" << bob << '\n';
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  out << alice << '\n';
  bob.FA();
  out << bob << '\n';
  return checkedOut.finish(program);
}
