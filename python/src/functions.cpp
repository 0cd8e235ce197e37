#include <string>
#include <string_view>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/eavesdrop.hpp>
#include <tessarilkex/fscx.hpp>
#include <tessarilkex/hex_value.hpp>
#include <tessarilkex/version.hpp>

#include "arguments.hpp"
#include "bindings.hpp"
#include "fscx/final_pass_count.hpp"
#include "fscx/fscx_one_pass.hpp"
#include "integers.hpp"
#include "operand_scratch.hpp"
#include "vectorcall.hpp"
#include "without_gil.hpp"

namespace tessarilkex::python {

namespace py = pybind11;

namespace {

// fscx on one word for 2 <= s <= 64, up and down given by their low 64 bits
// (all that an s-bit call reads): the library's one-pass kernel on a
// one-word vector, with no mpz made.
std::uint64_t fscxWord(std::uint64_t up, std::uint64_t down, std::int64_t s) {
  const words::Layout layout(static_cast<std::uint64_t>(s));
  std::uint64_t out = 0;
  words::reverseMixXor(layout, {&up, 1}, {&down, 1}, {&out, 1});
  return out;
}

}  // namespace

void addFunctions(py::module_& module) {
  addFunction<3>(
      module, "fscx", {"up", "down", "s"},
      [](py::handle up, py::handle down, py::handle s) {
        const py::int_ u = asIndex(up, "up");
        const py::int_ w = asIndex(down, "down");
        const std::int64_t bits = toInt64(s, "s");
        if (bits >= 2 && bits <= 64) return toInt(fscxWord(low64(u), low64(w), bits));
        OperandScratch operands;
        // fscx reads only up ^ down: one value made of both, where it can be.
        if (assignXorMpz(operands[0], u, w)) {
          setZero(operands[1]);
        } else {
          assignMpz(operands[0], u);
          assignMpz(operands[1], w);
        }
        // The result too is made in a kept value, in the storage of the last call's.
        withoutGilWhenLarge(workBits(bits),
                            [&] { fscx(operands[2], operands[0], operands[1], bits); });
        return toInt(operands[2]);
      },
      R"(fscx(up: int, down: int, s: int) -> int

One FSCX mix of up and down over s bit positions: for s >= 2 the s-bit
reversal of v ^ rotl(v, 1) ^ rotr(v, 1), v the low s bits of up ^ down;
bit 1 of up ^ down for s = 1; 0 for s <= 0. The result is below 2**s.
Negative operands are read by their two's-complement bits.

Cost: linear in s. Raises TypeError for a non-int argument, OverflowError
for s outside the signed 64-bit range, MemoryError when s bits do not fit.)");

  addFunction<4>(
      module, "fscx_revolve", {"x", "y", "passes", "s"},
      [](py::handle x, py::handle y, py::handle passes, py::handle s) {
        const py::int_ start = asIndex(x, "x");
        const py::int_ second = asIndex(y, "y");
        const std::uint64_t count = toCount(passes, "passes");
        const std::int64_t bits = toInt64(s, "s");
        OperandScratch operands;
        assignMpz(operands[0], start);
        assignMpz(operands[1], second);
        // No pass is the identity: x goes back from its kept value, with
        // no copy made.
        if (count == 0) return toInt(operands[0]);
        return toInt(withoutGilWhenLarge(workBits(bits, revolveSteps(count)), [&] {
          return fscxRevolve(operands[0], operands[1], count, bits);
        }));
      },
      R"(fscx_revolve(x: int, y: int, passes: int, s: int) -> int

x after `passes` iterations of r -> fscx(r, y, s); x itself when passes is 0
(whatever s), 0 when s <= 0 and passes >= 1.

Cost: linear in s and in log2(passes), never one step per pass. Raises
TypeError for a non-int argument, ValueError for a negative pass count,
OverflowError for passes or s outside the signed 64-bit range, MemoryError
when s bits do not fit.)");

  addFunction<1>(
      module, "is_agreeing_size", {"s"},
      [](py::handle s) {
        // A closed form: no work to release the GIL for.
        return isAgreeingSize(toInt64(s, "s"));
      },
      R"(is_agreeing_size(s: int) -> bool

True when two records of size s (and any p with 0 <= p <= s) reach the
same final value for every draw: for s >= 2 exactly the s = 2^k (2^j - 1)
with k >= 2 and j odd (4, 8, 16, 28, 32, 56, 64, ...), a theorem. Odd sizes
never agree. True for s <= 1, where every value is 0 and nothing is secret.

Cost: O(1) for every size. Raises TypeError for a non-int, OverflowError
outside the signed 64-bit range.)");

  addFunction<1>(
      module, "revolves_to_identity", {"s"},
      [](py::handle s) { return revolvesToIdentity(toInt64(s, "s")); },
      R"(revolves_to_identity(s: int) -> bool

Whether s passes of fscx(., 0, s) give back every s-bit value, the first
half of the agreement criterion: for s >= 2 exactly the s = 2^k (2^j - 1)
with k >= 1 and j odd (2 and 14 revolve but do not agree); odd s >= 3
never; True for s <= 1.

Cost: O(1) for every size. Raises TypeError for a non-int, OverflowError
outside the signed 64-bit range.)");

  addFunction<1>(
      module, "parse_hex", {"digits"},
      [](py::handle digits) -> py::object {
        if (!PyUnicode_Check(digits.ptr())) {
          throw py::type_error(std::string("digits must be a str, not ") +
                               Py_TYPE(digits.ptr())->tp_name);
        }
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(digits.ptr(), &size);
        if (text == nullptr) throw py::error_already_set();
        const std::optional<mpz_class> value =
            parseHex(std::string_view(text, static_cast<std::size_t>(size)));
        if (!value) return py::none();
        return toInt(*value);
      },
      R"(parse_hex(digits: str) -> int | None

The value that digits stand for in hexadecimal: one or more of 0-9, a-f
and A-F, with no sign, prefix or space; leading zeros are allowed. None for
any other text, the empty one included. The inverse of the values in a
record's str().

Cost: linear in len(digits). Raises TypeError for anything but a str,
MemoryError when the value does not fit.)");

  addFunction<0>(
      module, "version", {}, [] { return std::string(tessarilkex::version()); },
      R"(version() -> str

The C++ library's version, "MAJOR.MINOR.PATCH", as the extension was built
with it: the same as __version__.)");

  addFunction<4>(
      module, "eavesdrop", {"d_a", "d_b", "s", "p"},
      [](py::handle d_a, py::handle d_b, py::handle s, py::handle p) {
        const py::int_ a = asIndex(d_a, "d_a");
        const py::int_ b = asIndex(d_b, "d_b");
        const std::int64_t bits = toInt64(s, "s");
        const std::int64_t pub = toInt64(p, "p");
        OperandScratch operands;
        assignMpz(operands[0], a);
        assignMpz(operands[1], b);
        const std::uint64_t passes = finalPassCount(bits, pub);
        return toInt(withoutGilWhenLarge(workBits(bits, revolveSteps(passes)), [&] {
          return eavesdrop(operands[0], operands[1], bits, pub);
        }));
      },
      R"(eavesdrop(d_a: int, d_b: int, s: int, p: int) -> int

The final value of an exchange with sizes s and p, from its two public
values alone: fscx_revolve(d_a ^ d_b, 0, s - p, s), no pass when s <= p.
Equals both parties' final value for every draw when is_agreeing_size(s)
and 0 <= p <= s; elsewhere it need not equal either (key_candidates gives
the values it then differs by).

Cost: linear in s and in log2(s - p). Raises TypeError for a non-int
argument, OverflowError for s or p outside the signed 64-bit range,
MemoryError when s bits do not fit.)");
}

}  // namespace tessarilkex::python
