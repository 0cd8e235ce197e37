// Makes one call of the library's public interface at a given size, under an
// address-space limit, and says how it ended; run by huge_sizes_test, so that
// a call that aborts takes down this process and not the test.
//
//   huge-sizes-call CALL S LIMIT
//
// CALL is New, FA, String, fscx, fscxRevolve, isAgreeingSize or eavesdrop.
// LIMIT is "none", "<N>M" (RLIMIT_AS of N MiB, set before anything else) or
// "+<N>M" (N MiB beyond what the process has mapped once the records that FA
// and String need are made, and the memory their making freed is given
// back). Prints "returned" or "threw <type>" and exits 0;
// exits 2 on bad arguments.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/tessarilkex.hpp>

namespace {

using tessarilkex::TessarilKEx;

bool limitAddressSpace(std::uint64_t bytes) {
  const rlimit limit{bytes, bytes};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

std::uint64_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::uint64_t mebibytes(std::string_view digits) {
  return static_cast<std::uint64_t>(*number(digits)) << 20;
}

// A record whose PeerD is set, ready for FA.
TessarilKEx exchangedRecord(std::int64_t s) {
  TessarilKEx self = TessarilKEx::New(s, 64, 1);
  self.PeerD = TessarilKEx::New(s, 64, 2).D();
  return self;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: huge-sizes-call CALL S LIMIT\n", stderr);
    return 2;
  }
  const std::string_view call = argv[1];
  const std::optional<std::int64_t> parsed = number(argv[2]);
  std::string_view limit = argv[3];
  const bool afterSetup = limit.starts_with('+');
  if (limit != "none") {
    limit.remove_prefix(afterSetup ? 1 : 0);
    limit.remove_suffix(limit.ends_with('M') ? 1 : limit.size());
  }
  if (!parsed || (limit != "none" && !number(limit))) {
    std::fputs("huge-sizes-call: S is an integer, LIMIT none, <N>M or +<N>M\n", stderr);
    return 2;
  }
  const std::int64_t s = *parsed;

  if (limit != "none" && !afterSetup && !limitAddressSpace(mebibytes(limit))) {
    std::perror("huge-sizes-call: setrlimit");
    return 2;
  }
  try {
    if (call == "FA" || call == "String") {
      TessarilKEx record = exchangedRecord(s);
      // What the setup freed goes back to the system first: the limit is
      // then what the call can have beyond the records.
      malloc_trim(0);
      if (afterSetup && !limitAddressSpace(mappedBytes() + mebibytes(limit))) {
        std::perror("huge-sizes-call: setrlimit");
        return 2;
      }
      if (call == "FA")
        record.FA();
      else
        (void)record.String();
    } else if (call == "New") {
      (void)TessarilKEx::New(s, 64);
    } else if (call == "fscx") {
      (void)tessarilkex::fscx(0, 0, s);
    } else if (call == "fscxRevolve") {
      (void)tessarilkex::fscxRevolve(0, 0, 64, s);
    } else if (call == "isAgreeingSize") {
      (void)tessarilkex::isAgreeingSize(s);
    } else if (call == "eavesdrop") {
      (void)tessarilkex::eavesdrop(0, 0, s, 64);
    } else {
      std::fprintf(stderr, "huge-sizes-call: unknown call %s\n", argv[1]);
      return 2;
    }
    std::puts("returned");
  } catch (const std::bad_alloc&) {
    std::puts("threw std::bad_alloc");
  } catch (const std::exception& e) {
    std::printf("threw another exception: %s\n", e.what());
  }
  return 0;
}
