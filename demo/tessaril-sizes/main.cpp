// tessaril-sizes: the sizes s, from 2 up to N, at which both parties of an
// exchange reach the same final value for every draw, one a line.
#include <cstdio>
#include <string>
#include <tessarilkex/agreement.hpp>
#include <vector>

#include "limit_option.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto option = tessaril_sizes::parseLimitOption(args);
  if (!option.ok) {
    if (!option.message.empty()) std::fprintf(stderr, "%s\n", option.message.c_str());
    std::fputs(tessaril_sizes::usage(argc > 0 ? argv[0] : "tessaril-sizes").c_str(), stderr);
    return 2;
  }
  // s = 1 (and below) agrees only because every value is 0; not worth listing.
  for (std::int64_t s = 2; s <= option.limit; ++s)
    if (tessarilkex::isAgreeingSize(s)) std::printf("%lld\n", static_cast<long long>(s));
  return 0;
}
