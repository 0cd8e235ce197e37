// Tessaril: both parties of one key exchange in one process, printed before
// and after they swap their public values.
#include <cstdint>
#include <ostream>
#include <string_view>
#include <tessarilkex/room_for_values.hpp>
#include <tessarilkex/tessarilkex.hpp>

#include "checked_stdout.hpp"
#include "flags.hpp"
#include "out_of_memory.hpp"
#include "printout_layout.hpp"
#include "printout_writer.hpp"
#include "size_flags.hpp"

namespace {

constexpr std::string_view kName = "Tessaril";  // when started without even a name

int run(int argc, char** argv) {
  tessaril::FlagSet flags;
  tessaril::printout::defineSizeFlags(flags, tessaril::printout::beyondSecretBound);

  // Arguments after the options are ignored, as they always have been.
  const tessaril::CommandLine command =
      flags.readCommandLine(argc, argv, kName, tessaril::Leftovers::ignore);
  if (command.exitStatus) return *command.exitStatus;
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
  // The hand-over copies both public values, each below 2^s, through GMP.
  tessarilkex::room::checkRoomForValues(s > 0 ? static_cast<std::uint64_t>(s) : 0, 2);
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  printout::writeAgreed(out, alice);
  bob.FA();
  printout::writeAgreed(out, bob);
  return checkedOut.finish(command.program);
}

}  // namespace

// A size whose values do not fit in memory ends the run with one line, not
// an abort.
int main(int argc, char** argv) {
  return tessaril::endOnOutOfMemory(tessaril::programName(argc, argv, kName),
                                    [&] { return run(argc, argv); });
}
