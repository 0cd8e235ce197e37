// tessaril-analyze: what the library knows about an exchange with sizes s and
// p, without running one: whether s agrees (and why not), the rank of the map
// that decides agreement, the probability of agreement, and how many bits of
// a party's key an eavesdropper who saw both public values does not know.
// With -to, the same for every size of a range, one table line each.
//
// Exit status: 0 when everything was printed; 1 when standard output fails
// or memory runs short; 2 on a bad option; 3 when the library refused a
// size (what it did answer is printed all the same in a range).
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "checked_stdout.hpp"
#include "flags.hpp"
#include "out_of_memory.hpp"
#include "printout_writer.hpp"
#include "size_analysis.hpp"
#include "size_flags.hpp"
#include "size_range.hpp"
#include "usable_cpus.h"

namespace {

constexpr std::string_view kName = "tessaril-analyze";  // when started without even a name
constexpr int kRefusedStatus = 3;

// The sizes asked for: s alone, or s to -to.
struct Sizes {
  std::int64_t first;
  std::int64_t last;
};

Sizes sizesOf(const tessaril::FlagSet& flags) {
  const std::int64_t s = *flags.int64("s");
  return {s, flags.given("to") ? *flags.int64("to") : s};
}

std::optional<std::string> rangeInOrder(const tessaril::FlagSet& flags) {
  const auto [first, last] = sizesOf(flags);
  if (last >= first) return std::nullopt;
  return flags.invalidValue("to", "below s (s = " + std::to_string(first) + ")");
}

// The analysis is of exchanges whose final passes complete both parties'
// iterations; beyond them no size agrees in general. Every value is 0 for
// s <= 1, whatever p; in a range, the smallest s >= 2 decides.
std::optional<std::string> publicSizeWithinEverySize(const tessaril::FlagSet& flags) {
  const auto [first, last] = sizesOf(flags);
  const std::int64_t p = *flags.int64("p");
  if (last < 2) return std::nullopt;
  const std::int64_t smallest = std::max<std::int64_t>(first, 2);
  if (p >= 0 && p <= smallest) return std::nullopt;
  return flags.invalidValue("p", "outside 0..s (s = " + std::to_string(smallest) + ")");
}

int run(int argc, char** argv) {
  tessaril::FlagSet flags;
  tessaril::printout::defineSizeFlags(flags, {});
  flags.defineInt64("to", 0,
                    "Analyze every size from s up to this one: a header, then one tab-separated "
                    "line per size");
  flags.checkTogether(rangeInOrder);
  flags.checkTogether(publicSizeWithinEverySize);
  const tessaril::CommandLine command =
      flags.readCommandLine(argc, argv, kName, tessaril::Leftovers::refuse);
  if (command.exitStatus) return *command.exitStatus;
  const std::string_view program = command.program;
  const auto [first, last] = sizesOf(flags);
  const std::int64_t p = *flags.int64("p");

  tessaril::CheckedStdout checkedOut;
  std::ostream& out = checkedOut.stream();
  bool refused = false;
  if (flags.given("to")) {
    refused = tessaril::writeRange(out, std::cerr, program, first, last, p, usableCpuCount()) > 0;
  } else {
    try {
      tessaril::printout::writeSizes(out, first, p);
      tessaril::writeAnalysis(out, first, p);
    } catch (const std::length_error& why) {
      // Nothing was written: writeSizes only buffers, and is dropped here.
      std::cerr << program << ": " << why.what() << '\n';
      return kRefusedStatus;
    }
  }
  if (const int status = checkedOut.finish(program); status != 0) return status;
  return refused ? kRefusedStatus : 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tessaril::endOnOutOfMemory(tessaril::programName(argc, argv, kName),
                                    [&] { return run(argc, argv); });
}
