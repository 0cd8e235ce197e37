// Tessaril: both parties of one key exchange in one process, printed before
// and after they swap their public values.
#include <cstdint>
#include <iostream>
#include <string_view>
#include <tessarilkex/tessarilkex.hpp>
#include <vector>

#include "checked_stdout.hpp"
#include "flags.hpp"
#include "printout_layout.hpp"
#include "printout_writer.hpp"

// Runs the exchange from flag parsing to exit status: two objects built from the same sizes each
// receive the other's D() as PeerD, then call FA(), with a printout after each stage.
int main(int argc, char** argv) {
  tessaril::FlagSet flags;
  flags.defineInt64("s", 256, "Size in bits of secret (fa,fa2)",
                    tessaril::printout::beyondSecretBound);
  flags.defineInt64("p", 64, "Size in bits of shared public portion (b,b2)");

  // argc can be 0, leaving no argv[0]; the usage text and finish() still need a name.
  const std::string_view program = argc > 0 ? argv[0] : "Tessaril";
  std::vector<std::string_view> args;
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  const tessaril::ParseOutcome outcome = flags.parse(args);
  if (outcome.status != tessaril::ParseOutcome::Status::parsed) {
    // Only a failed parse has its message printed; any other unparsed outcome shows the usage
    // alone, yet also exits with 2.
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
  namespace printout = tessaril::printout;
  printout::writeSizes(out, s, p);
  TessarilKEx alice = TessarilKEx::New(s, p);
  TessarilKEx bob = TessarilKEx::New(s, p);
  printout::writeCreated(out, alice, bob);
  // Both assignments come before either FA() call, so neither side computes with its PeerD still
  // unset.
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  printout::writeAgreed(out, alice);
  bob.FA();
  printout::writeAgreed(out, bob);
  // The exit status is settled here, after the last write to out.
  return checkedOut.finish(program);
}
