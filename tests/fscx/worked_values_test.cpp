// The worked values of FSCX, checked on the fast kernels and on the literal
// reference alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tessarilkex/fscx.hpp>

#include "fscx/fscx_reference.hpp"

namespace tessarilkex {
namespace {

// Pins fscx and fscxRevolve to written constants, then covers the edges: zero passes, sizes of
// zero or below, and a size of one bit. Table rows hold the fast function and the reference to the
// same constant, so a mistake common to both still shows; the closing sweep at s = 1 compares the
// two directly.
struct WorkedValue {
  std::int64_t s;
  unsigned long x;
  unsigned long y;
  std::optional<std::uint64_t> passes;  // absent: a plain fscx(x, y)
  unsigned long expected;
};

std::string describe(const WorkedValue& row) {
  std::string call = row.passes ? "fscxRevolve(" : "fscx(";
  call += std::to_string(row.x) + ", " + std::to_string(row.y);
  if (row.passes) call += ", " + std::to_string(*row.passes);
  return call + ") at s = " + std::to_string(row.s);
}

TEST(WorkedValues, FastAndReferenceGiveTheTable) {
  // At s = 8 a set bit i lands on bit 7 - i and its two cyclic neighbours, overlaps cancelling: 1
  // gives bits 6, 7 and 0 (0xc1), 2 gives bits 5 to 7 (0xe0), so 1 ^ 2 gives 0xc1 ^ 0xe0 = 0x21.
  const WorkedValue table[] = {
      {8, 1, 0, {}, 0xc1}, {8, 2, 0, {}, 0xe0}, {8, 0x80, 0, {}, 0x83},   {8, 0, 1, {}, 0xc1},
      {8, 1, 2, {}, 0x21}, {8, 3, 0, {}, 0x21}, {8, 0xff, 0, {}, 0xff},   {8, 0x5a, 0x5a, {}, 0},
      {8, 1, 0, 1, 0xc1},  {8, 1, 0, 2, 0x45},  {8, 1, 2, 3, 0x87},       {8, 1, 0, 3, 0xb6},
      {8, 1, 0, 4, 0x01},  {8, 1, 0, 0, 0x01},  {2, 1, 0, {}, 2},         {2, 2, 0, {}, 1},
      {2, 3, 0, {}, 3},    {1, 1, 0, {}, 0},    {1, 2, 0, {}, 1},         {1, 3, 0, {}, 1},
      {0, 5, 3, {}, 0},    {-1, 5, 3, {}, 0},   {INT64_MIN, 5, 3, {}, 0},
  };
  for (const WorkedValue& row : table) {
    SCOPED_TRACE(describe(row));
    const mpz_class x = row.x;
    const mpz_class y = row.y;
    // Tests presence, not value: a count of 0 still goes to fscxRevolve and expects x back.
    if (row.passes) {
      EXPECT_EQ(fscxRevolve(x, y, *row.passes, row.s), row.expected);
      EXPECT_EQ(reference::fscxRevolve(x, y, static_cast<std::int64_t>(*row.passes), row.s),
                row.expected);
    } else {
      EXPECT_EQ(fscx(x, y, row.s), row.expected);
      EXPECT_EQ(reference::fscx(x, y, row.s), row.expected);
    }
  }
}

// x is neither cut to s bits nor made non-negative, even at s <= 0, where one pass would give 0.
TEST(WorkedValues, NoPassesReturnsXUntouched) {
  const mpz_class wide = (mpz_class(1) << 200) + 7;
  const mpz_class negative = -12345;
  for (const std::int64_t s : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1},
                               std::int64_t{8}, std::int64_t{65}}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(fscxRevolve(wide, 3, 0, s), wide);
    EXPECT_EQ(fscxRevolve(negative, 3, 0, s), negative);
    // The reference's count is signed, so negative counts must also mean no passes.
    for (const std::int64_t passes : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
      EXPECT_EQ(reference::fscxRevolve(wide, 3, passes, s), wide);
    }
  }
}

// UINT64_MAX does not fit the reference's signed count, so constants check the fast function
// alone.
TEST(WorkedValues, NoPositionsGiveZeroForAnyPasses) {
  for (const std::int64_t s : {INT64_MIN, std::int64_t{-64}, std::int64_t{0}}) {
    for (const std::uint64_t passes : {std::uint64_t{1}, std::uint64_t{2}, UINT64_MAX}) {
      EXPECT_EQ(fscxRevolve(77, 5, passes, s), 0) << "s = " << s << ", passes = " << passes;
    }
  }
}

TEST(WorkedValues, OneBitReadsBitOneOfTheOperands) {
  // The first pass keeps bit 1 of x ^ y; every later one bit 1 of y alone.
  EXPECT_EQ(fscxRevolve(2, 0, 1, 1), 1);
  EXPECT_EQ(fscxRevolve(2, 0, 2, 1), 0);
  EXPECT_EQ(fscxRevolve(0, 2, 1, 1), 1);
  EXPECT_EQ(fscxRevolve(0, 2, UINT64_MAX, 1), 1);
  EXPECT_EQ(fscxRevolve(2, 2, 1, 1), 0);
  // Pass one: 2 ^ 3 = 1, bit 1 clear, gives 0. Pass two: 0 ^ 3 = 3, bit 1 set, gives 1.
  EXPECT_EQ(fscxRevolve(2, 3, 2, 1), 1);
  for (std::int64_t passes = 1; passes <= 4; ++passes) {
    // Operands up to 7 also vary bits 0 and 2, which must not change the result.
    for (unsigned long x = 0; x < 8; ++x) {
      for (unsigned long y = 0; y < 8; ++y) {
        EXPECT_EQ(fscxRevolve(x, y, static_cast<std::uint64_t>(passes), 1),
                  reference::fscxRevolve(x, y, passes, 1))
            << "x = " << x << ", y = " << y << ", passes = " << passes;
      }
    }
  }
}

}  // namespace
}  // namespace tessarilkex
