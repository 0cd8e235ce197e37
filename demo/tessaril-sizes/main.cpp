// tessaril-sizes: the sizes s, from 2 up to N, at which both parties of an
// exchange reach the same final value for every draw, one a line as each is
// decided; with --check-form, also whether they are exactly the observed
// form 2^k * (2^j - 1), k >= 2, j odd.
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "checked_stdout.hpp"
#include "flags.hpp"
#include "observed_form.hpp"
#include "progress.hpp"
#include "size_scan.hpp"

namespace {

// The work grows a little faster than N² (odd parts up to N/2, the few that
// survive the cheap rejections each a few products of N/2 bits); this bound
// keeps a run to minutes (figures in BENCHMARKS.md).
constexpr std::int64_t maxLimit = 10'000'000;

constexpr std::string_view kFormText = "2^k*(2^j - 1) with k >= 2 and j odd";

std::optional<std::string> withinLimitBound(std::int64_t n) {
  if (n < 0) return "below 0";
  if (n > maxLimit) return "exceeds the supported maximum of " + std::to_string(maxLimit);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  tessaril::FlagSet flags;
  flags.defineInt64("n", 256,
                    "List the agreeing sizes from 2 up to n, n <= " + std::to_string(maxLimit),
                    withinLimitBound);
  flags.defineBool("check-form", false,
                   "Also compare every size with the form " + std::string(kFormText));
  // A stray "1000" would otherwise silently list up to the default.
  const tessaril::CommandLine command =
      flags.readCommandLine(argc, argv, "tessaril-sizes", tessaril::Leftovers::refuse);
  if (command.exitStatus) return *command.exitStatus;
  const std::string_view program = command.program;

  const std::int64_t limit = *flags.int64("n");
  const bool checkForm = *flags.boolean("check-form");
  // Each odd part allocates and frees a few vectors of up to N/2 bits; left
  // to its defaults, glibc hands that memory back to the kernel every time
  // (trimming the heap, or unmapping vectors above the mmap threshold) and
  // the page faults of getting it again cost more than the products.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  tessaril::CheckedStdout checkedOut;
  std::ostream& out = checkedOut.stream();
  tessaril::Progress progress{std::string(program), limit};
  // s = 1 (and below) agrees only because every value is 0: nothing to list.
  tessaril::SizeScan scan(limit);
  std::optional<std::string> formFails;
  while (!scan.done() && out && !formFails) {
    const bool agrees = scan.decideNext();
    const std::int64_t s = scan.decided();
    if (agrees) {
      progress.clear();
      out << s << '\n' << std::flush;
    }
    if (checkForm && agrees != tessaril::hasObservedForm(s))
      formFails = "observed form fails at s = " + std::to_string(s) +
                  (agrees ? ": it agrees but is not " : ": it does not agree but is ") +
                  std::string(kFormText);
    progress.update(s);
  }
  progress.clear();
  if (checkForm && out) {
    out << formFails.value_or("observed form holds for every s from 2 to " + std::to_string(limit) +
                              ": the agreeing sizes are exactly the " + std::string(kFormText))
        << '\n';
  }
  if (const int status = checkedOut.finish(program); status != 0) return status;
  return formFails ? 1 : 0;
}
