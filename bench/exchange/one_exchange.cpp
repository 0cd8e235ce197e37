// One exchange at sizes s and p in a process of its own, printing nothing:
// the baseline a whole Tessaril run at the same sizes is timed against
// (start-up, first touches of fresh memory and all), for example
//
//   hyperfine -N 'build/bin/Tessaril -s 16777216 -p 4194304'
//                'build/bin/one-exchange 16777216 4194304'
//
//   one-exchange S P
//
// Exits 0 when the two parties agree, 1 when they do not, 2 on bad arguments.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tessarilkex/tessarilkex.hpp>

namespace {

std::optional<std::int64_t> number(const char* text) {
  std::int64_t v = 0;
  const char* end = text + std::strlen(text);
  const auto [last, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || last != end || last == text) return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::int64_t> s = argc == 3 ? number(argv[1]) : std::nullopt;
  const std::optional<std::int64_t> p = argc == 3 ? number(argv[2]) : std::nullopt;
  if (!s || !p) {
    std::fputs("usage: one-exchange S P (two integers)\n", stderr);
    return 2;
  }
  using tessarilkex::TessarilKEx;
  TessarilKEx alice = TessarilKEx::New(*s, *p);
  TessarilKEx bob = TessarilKEx::New(*s, *p);
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  bob.FA();
  return alice.Final() == bob.Final() ? 0 : 1;
}
