// tessaril-analyze: what the library knows about an exchange with sizes s and
// p, without running one: whether s agrees (and why not), the rank of the map
// that decides agreement, the probability of agreement, and how many bits of
// a party's key an eavesdropper who saw both public values does not know.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "checked_stdout.hpp"
#include "flags.hpp"
#include "out_of_memory.hpp"
#include "printout_writer.hpp"
#include "size_analysis.hpp"
#include "size_flags.hpp"

namespace {

constexpr std::string_view kName = "tessaril-analyze";  // when started without even a name

int run(int argc, char** argv) {
  tessaril::FlagSet flags;
  tessaril::printout::defineSizeFlags(flags, tessaril::beyondRankBound);
  const tessaril::CommandLine command =
      flags.readCommandLine(argc, argv, kName, tessaril::Leftovers::refuse);
  if (command.exitStatus) return *command.exitStatus;
  const std::int64_t s = *flags.int64("s");
  const std::int64_t p = *flags.int64("p");
  // The analysis is of exchanges whose final passes complete both parties'
  // iterations; beyond them no size agrees in general. Every value is 0
  // for s <= 1, whatever p.
  if (s >= 2 && (p < 0 || p > s)) {
    std::fprintf(stderr, "invalid value \"%lld\" for flag -p: outside 0..s (s = %lld)\n%s",
                 static_cast<long long>(p), static_cast<long long>(s),
                 flags.usage(command.program).c_str());
    return 2;
  }

  tessaril::CheckedStdout checkedOut;
  std::ostream& out = checkedOut.stream();
  tessaril::printout::writeSizes(out, s, p);
  tessaril::writeAnalysis(out, s, p);
  return checkedOut.finish(command.program);
}

}  // namespace

int main(int argc, char** argv) {
  return tessaril::endOnOutOfMemory(tessaril::programName(argc, argv, kName),
                                    [&] { return run(argc, argv); });
}
