/// @file
/// @brief tessarilkex: an experimental key agreement built on the FSCX mixing
/// function.
///
/// @warning The scheme is experimental and broken: it gives no secrecy against
/// anyone who sees both public values, from which `<tessarilkex/eavesdrop.hpp>`
/// computes the agreed value. Do not protect anything with it.
///
/// One party's exchange:
///
/// @code
///   auto alice = tessarilkex::TessarilKEx::New(256, 64);
///   auto bob   = tessarilkex::TessarilKEx::New(256, 64);
///   bob.PeerD   = alice.D();
///   alice.PeerD = bob.D();
///   alice.FA();
///   bob.FA();
///   std::cout << alice << '\n';   // six lines: sizes, a, b, d, PeerD, fa
/// @endcode
#pragma once

#include <gmpxx.h>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <tessarilkex/export.hpp>

namespace tessarilkex {

/// @brief The record: one party's state in an exchange.
///
/// Sizes s (intSz) and p (pubSz), its own generator, the secrets a and b (each
/// below 2^s - 1), the public value d, the peer's public value PeerD and the
/// final value fa. A plain value of 144 bytes plus the limbs of its integers:
/// copy or move it freely; a copy carries its own copy of the generator. One
/// record is used by one thread at a time; distinct records share nothing.
/// New, FA and String throw nothing but std::bad_alloc: for s past what a GMP
/// value can hold (a little under 2^37 bits), and when the memory for their
/// values cannot be had, checked at every size before GMP is asked; no size
/// ends the process. A copy of a record goes through GMP's allocation
/// unchecked: check room for its five values first
/// (<tessarilkex/room_for_values.hpp>) where memory may run short.
class TessarilKEx {
 public:
  /// @brief A new record for sizes s = i and p, seeded from the wall clock.
  ///
  /// Seeds its generator from the wall clock (nanoseconds since the Unix
  /// epoch), draws a then b, and sets d = fscxRevolve(a, b, p) (d = a when
  /// p <= 0). Any sizes are accepted; s <= 0 gives a = b = d = 0. PeerD and fa
  /// are absent.
  ///
  /// Records made in one process never share a clock reading, so never their
  /// secrets: a reading not later than the last one taken becomes the last
  /// plus one nanosecond (one atomic; no lock).
  ///
  /// Cost: O(s / 64 * log2(p)) word operations and O(s) bits of memory.
  /// Throws std::bad_alloc unless six s-bit values' worth can be had.
  TESSARILKEX_API static TessarilKEx New(std::int64_t i, std::int64_t p);

  /// @brief As New(i, p), with the clock reading given instead of read.
  ///
  /// Records made with the same reading draw the same a and b, and the
  /// readings New takes are not affected. For reproducible tests.
  TESSARILKEX_API static TessarilKEx New(std::int64_t i, std::int64_t p, std::int64_t clockNanos);

  /// @brief A record for sizes s = i and p holding the secrets a and b given.
  ///
  /// For restoring a record from the values its accessors gave (the Python
  /// module pickles records this way): d is computed from a and b as New
  /// computes it, so a record of New's and FromSecrets(S(), P(), A(), B())
  /// hold the same values. PeerD and fa are absent; the generator, which
  /// draws nothing after New, is not restored (it is left zero).
  ///
  /// Returns std::nullopt, making nothing, unless a and b are each New's to
  /// draw: non-negative and below 2^s - 1 (0 when s <= 1).
  /// Cost and exceptions: as New.
  TESSARILKEX_API static std::optional<TessarilKEx> FromSecrets(std::int64_t i, std::int64_t p,
                                                                const mpz_class& a,
                                                                const mpz_class& b);

  /// @brief The public value d, to hand to the peer (`peer.PeerD = me.D()`).
  const mpz_class& D() const { return d; }

  /// @name Read access to the rest of the record
  /// Each is O(1) and copies nothing.
  /// @{

  /// @brief The size s (intSz), as given to New.
  std::int64_t S() const { return intSz; }
  /// @brief The size p (pubSz), as given to New.
  std::int64_t P() const { return pubSz; }
  /// @brief The secret a. Never hand it to a peer: together with b and d it is
  /// the whole of this party's secret state.
  const mpz_class& A() const { return a; }
  /// @brief The secret b. Never hand it to a peer: together with a and d it is
  /// the whole of this party's secret state.
  const mpz_class& B() const { return b; }
  /// @brief The final value fa: present exactly when the last FA found PeerD
  /// present.
  const std::optional<mpz_class>& Final() const { return fa; }
  /// @}

  /// @brief The peer's public value; absent until the caller sets it.
  std::optional<mpz_class> PeerD;

  /// @brief Sets fa = fscxRevolve(PeerD, b, s - p) ^ a, or clears fa when PeerD
  /// is absent.
  ///
  /// The count s - p is taken exactly (no iteration when s <= p); fa is always
  /// the value computed from the current PeerD. Changes nothing else.
  ///
  /// Cost: O(s / 64 * log2(s - p)) word operations. Throws std::bad_alloc,
  /// changing nothing, unless four values' worth of memory can be had (five
  /// when PeerD is negative), each of s bits or PeerD's size, whichever is
  /// larger.
  TESSARILKEX_API void FA();

  /// @brief The six-line text form, with no final line feed.
  ///
  /// @code
  ///   "s:%d p:%d\na:%s\nb:%s\nd:->%s\n<-PeerD:%s\nfa:%s"
  /// @endcode
  /// Values in lower-case hexadecimal, `<nil>` where absent. Works in every
  /// state.
  ///
  /// Cost: O(s) time and memory, a few operations per 64 bits of each value;
  /// throws std::bad_alloc when the text's memory cannot be had.
  TESSARILKEX_API std::string String() const;

 private:
  TessarilKEx(std::int64_t i, std::int64_t p, std::int64_t clockNanos);
  TessarilKEx(std::int64_t i, std::int64_t p, const mpz_class& secretA, const mpz_class& secretB);

  /// Seeds randctx with the clock reading (taken modulo 2^64).
  void seed(std::int64_t clockNanos);
  /// A uniform draw below 2^s - 1: s bits from randctx, word by word, the one
  /// value 2^s - 1 redrawn. For s <= 1 it returns 0 without using randctx.
  /// Cost: O(s / 64) generator words, about 1 + 2^-s times that on average.
  mpz_class rand();

  std::int64_t intSz;  ///< s
  std::int64_t pubSz;  ///< p
  /// This record's own generator (xoshiro256**, advanced by the library); a
  /// then b are drawn from it.
  std::array<std::uint64_t, 4> randctx;
  mpz_class a;
  mpz_class b;  ///< the fixed second operand of every FSCX pass of this record
  mpz_class d;
  std::optional<mpz_class> fa;
};

/// @brief Writes the text of String() to out as it is made.
///
/// Long values go out in pieces of 32 KiB: it never holds the whole text (at
/// large s, megabytes) in memory, unless a field width is set, which pads
/// String() as for any string.
///
/// Cost: O(s) time; 32 KiB of stack.
TESSARILKEX_API std::ostream& operator<<(std::ostream& out, const TessarilKEx& h);

}  // namespace tessarilkex
