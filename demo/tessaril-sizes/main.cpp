// tessaril-sizes: the sizes s, from 2 up to N, at which both parties of an
// exchange reach the same final value for every draw, one a line.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tessarilkex/agreement.hpp>
#include <vector>

#include "flags.hpp"
#include "quote.hpp"

namespace {

// The work grows as N² log N; this bound keeps a run to minutes rather than
// hours.
constexpr std::int64_t maxLimit = 1'000'000;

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

  const std::string_view program = argc > 0 ? argv[0] : "tessaril-sizes";
  std::vector<std::string_view> args;
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  tessaril::ParseOutcome outcome = flags.parse(args);
  // A stray "1000" would otherwise silently list up to the default.
  if (outcome.status == tessaril::ParseOutcome::Status::parsed && outcome.consumed < args.size()) {
    outcome.status = tessaril::ParseOutcome::Status::failed;
    outcome.message = "unexpected argument " + tessaril::quote(args[outcome.consumed]);
  }
  if (outcome.status != tessaril::ParseOutcome::Status::parsed) {
    if (outcome.status == tessaril::ParseOutcome::Status::failed)
      std::fprintf(stderr, "%s\n", outcome.message.c_str());
    std::fputs(flags.usage(program).c_str(), stderr);
    return 2;
  }

  // s = 1 (and below) agrees only because every value is 0: nothing to list.
  const std::int64_t limit = *flags.int64("n");
  for (std::int64_t s = 2; s <= limit; ++s)
    if (tessarilkex::isAgreeingSize(s)) std::printf("%lld\n", static_cast<long long>(s));
  return 0;
}
