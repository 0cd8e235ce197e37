// tessaril-sizes: the sizes s, from 2 up to N, at which both parties of an
// exchange reach the same final value for every draw, one a line, from their
// closed form; with -check-form, every s up to N decided by computation in
// the ring instead, each checked against the closed form.
#include <malloc.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tessarilkex/agreement.hpp>
#include <vector>

#include "agreeing_sizes.hpp"
#include "agreement/agreement_ring.hpp"
#include "checked_stdout.hpp"
#include "flags.hpp"
#include "progress.hpp"

namespace {

// The computation of -check-form grows a little faster than N² (odd parts
// up to N/2, the few that survive the cheap rejections each a few products of
// N/2 bits); this bound keeps it to about two minutes (figures in BENCHMARKS.md).
constexpr std::int64_t kMaxCheckedLimit = 10'000'000;

std::optional<std::string> withinLimitBound(std::int64_t n) {
  if (n < 0) return "below 0";
  return std::nullopt;
}

// The one bound that needs both flags.
std::optional<std::string> checkedLimitBound(const tessaril::FlagSet& flags) {
  const std::int64_t limit = *flags.int64("n");
  if (!*flags.boolean("check-form") || limit <= kMaxCheckedLimit) return std::nullopt;
  return "-check-form computes every size up to " + std::to_string(kMaxCheckedLimit) +
         " at most, not up to " + std::to_string(limit);
}

// Lists the agreeing sizes up to limit by deciding every s with the ring
// computation, and stops at the first s where it and the closed form
// differ, naming it.
std::optional<std::string> listByComputation(std::ostream& out, std::int64_t limit,
                                             tessaril::Progress& progress) {
  tessarilkex::ring::AgreeingScan scan(limit);
  while (!scan.done() && out) {
    const bool agrees = scan.decideNext();
    const std::int64_t s = scan.decided();
    if (agrees) {
      progress.clear();
      out << s << '\n' << std::flush;
    }
    if (agrees != tessarilkex::isAgreeingSize(s))
      return "the computation and the theorem differ at s = " + std::to_string(s) +
             (agrees ? ": the computation finds that it agrees, the theorem that it does not"
                     : ": the theorem says that it agrees, the computation that it does not");
    progress.update(s);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  tessaril::FlagSet flags;
  flags.defineInt64("n", 256, "List the agreeing sizes from 2 up to n", withinLimitBound);
  flags.defineBool("check-form", false,
                   "Decide every size up to n <= " + std::to_string(kMaxCheckedLimit) +
                       " by computation and compare it with the theorem");
  flags.checkTogether(checkedLimitBound);
  // A stray "1000" would otherwise silently list up to the default.
  const tessaril::CommandLine command =
      flags.readCommandLine(argc, argv, "tessaril-sizes", tessaril::Leftovers::refuse);
  if (command.exitStatus) return *command.exitStatus;
  const std::string_view program = command.program;
  const std::int64_t limit = *flags.int64("n");
  const bool checkForm = *flags.boolean("check-form");

  tessaril::CheckedStdout checkedOut;
  std::ostream& out = checkedOut.stream();
  std::optional<std::string> disagreement;
  if (checkForm) {
    // Each odd part allocates and frees a few vectors of up to N/2 bits; left
    // to its defaults, glibc hands that memory back to the kernel every time
    // (trimming the heap, or unmapping vectors above the mmap threshold) and
    // the page faults of getting it again cost more than the products.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    tessaril::Progress progress{std::string(program), limit};
    disagreement = listByComputation(out, limit, progress);
    progress.clear();
    if (out)
      out << disagreement.value_or(
                 "the computation agrees with the theorem for every s from 2 to " +
                 std::to_string(limit))
          << '\n';
  } else {
    // Sizes 1 and below agree only because every value is 0: nothing to list.
    for (const std::int64_t s : tessaril::agreeingSizesUpTo(limit)) {
      if (!out) break;
      out << s << '\n' << std::flush;
    }
  }
  if (const int status = checkedOut.finish(program); status != 0) return status;
  return disagreement ? 1 : 0;
}
