// rank_scan LO HI: the slowest agreementRank(t) over every odd t from LO to
// HI, each timed three times and its fastest run kept (other work on the
// machine only adds time). Prints "slowest t = T: X ms".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tessarilkex/agreement.hpp>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: rank_scan LO HI\n", stderr);
    return 2;
  }
  const std::int64_t lo = std::atoll(argv[1]), hi = std::atoll(argv[2]);
  double worst = 0;
  std::int64_t at = 0;
  for (std::int64_t t = lo | 1; t <= hi; t += 2) {
    double fastest = 1e300;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const std::int64_t r = tessarilkex::agreementRank(t);
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      if (r < 0) return 1;  // keeps the call
      if (took.count() < fastest) fastest = took.count();
    }
    if (fastest > worst) {
      worst = fastest;
      at = t;
    }
  }
  std::printf("slowest t = %lld: %.3f ms\n", static_cast<long long>(at), worst);
  return 0;
}
