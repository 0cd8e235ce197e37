// The fast fscx and fscxRevolve against the literal reference, on operands of
// any width and sizes of a few hundred bits down to 0, 1, 2 and negative.
//
// Pass counts reach 2^64 - 1. The reference cannot run that far, so a large
// count is checked two ways that need no trust in the fast code:
//  - composition: revolve(revolve(x, m), n) == revolve(x, m + n), m + n kept
//    within 64 bits;
//  - the orbit: the reference walks x, f(x), f(f(x)), ... until a value
//    repeats, which proves the orbit's tail and cycle, and the value after any
//    count is then read off the walk. The walk only runs where it is short.
#include <gmpxx.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <tessarilkex/fscx.hpp>
#include <vector>

#include "byte_reader.hpp"
#include "fscx/fscx_reference.hpp"
#include "fuzz_check.hpp"

namespace {

using tessarilkex::fuzz::ByteReader;
namespace reference = tessarilkex::reference;

constexpr std::int64_t kMaxSize = 415;

std::int64_t pickSize(ByteReader& in) {
  const std::uint8_t mode = in.byte();
  if (mode == 0xff) {
    // Any negative size, INT64_MIN included: nothing may compute s - 1 or -s.
    const std::uint64_t raw = in.u64() | (std::uint64_t{1} << 63);
    return static_cast<std::int64_t>(raw);
  }
  if (mode >= 0xf0) return mode - 0xf4;  // -4 .. 11, the small sizes with their own rules
  const std::uint16_t v = static_cast<std::uint16_t>(in.byte() | (in.byte() << 8));
  return v % (kMaxSize + 5) - 4;
}

// An operand up to a little wider than s, so bits at s and above are exercised.
mpz_class pickOperand(ByteReader& in, std::int64_t s) {
  const std::size_t widest = static_cast<std::size_t>(s > 0 ? s : 0) / 8 + 3;
  const std::size_t len = in.byte() % (widest + 1);
  const auto bytes = in.bytes(len);
  mpz_class v;
  if (!bytes.empty()) mpz_import(v.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
  return v;
}

// The value after `passes` iterations of r -> reference::fscx(r, y, s), when a
// bounded walk from x closes its cycle; nothing otherwise.
class Orbit {
 public:
  Orbit(const mpz_class& x, const mpz_class& y, std::int64_t s) {
    const std::size_t budget = walkBudget(s);
    std::map<mpz_class, std::size_t, Less> seen;
    mpz_class r = x;
    for (std::size_t i = 0; i < budget; ++i) {
      const auto [it, fresh] = seen.emplace(r, i);
      if (!fresh) {
        tail_ = it->second;
        return;
      }
      walk_.push_back(r);
      r = reference::fscx(r, y, s);
    }
    walk_.clear();
  }

  std::optional<mpz_class> after(std::uint64_t passes) const {
    if (walk_.empty()) return std::nullopt;
    if (passes < walk_.size()) return walk_[passes];
    const std::uint64_t cycle = walk_.size() - tail_;
    return walk_[tail_ + (passes - tail_) % cycle];
  }

 private:
  struct Less {
    bool operator()(const mpz_class& l, const mpz_class& r) const { return cmp(l, r) < 0; }
  };

  // Every orbit closes within 2^s + 1 steps. At s = 2^k (k >= 2) the map's
  // period divides s and its tail is at most one step, so s + 2 steps suffice.
  // Elsewhere a walk is too long to pay for on every input.
  static std::size_t walkBudget(std::int64_t s) {
    if (s <= 12) return (std::size_t{1} << (s > 0 ? s : 0)) + 2;
    if (s <= 256 && (s & (s - 1)) == 0) return static_cast<std::size_t>(s) + 2;
    return 0;
  }

  std::vector<mpz_class> walk_;
  std::size_t tail_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::int64_t s = pickSize(in);
  const mpz_class x = pickOperand(in, s);
  const mpz_class y = pickOperand(in, s);
  const std::uint64_t m = in.u64();
  std::uint64_t n = in.u64();

  FUZZ_CHECK(tessarilkex::fscx(x, y, s) == reference::fscx(x, y, s));

  const std::uint64_t few = m % 9;
  FUZZ_CHECK(tessarilkex::fscxRevolve(x, y, few, s) ==
             reference::fscxRevolve(x, y, static_cast<std::int64_t>(few), s));

  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - m;
  if (n > room) n = room;
  const mpz_class whole = tessarilkex::fscxRevolve(x, y, m + n, s);
  FUZZ_CHECK(tessarilkex::fscxRevolve(tessarilkex::fscxRevolve(x, y, m, s), y, n, s) == whole);

  const Orbit orbit(x, y, s);
  for (const std::uint64_t passes : {m, n, m + n, std::numeric_limits<std::uint64_t>::max()}) {
    if (const auto expected = orbit.after(passes))
      FUZZ_CHECK(tessarilkex::fscxRevolve(x, y, passes, s) == *expected);
  }
  return 0;
}
