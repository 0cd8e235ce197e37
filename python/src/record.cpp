// The record as Python sees it.
//
// A Python Record points to a C++ record that never changes once built:
// setting peer_d or computing fa builds a new one and swaps the pointer while
// holding the GIL. So the work done without the GIL reads a record that no
// other thread can alter meanwhile; threads racing on one Record may lose an
// update, as with any Python object, but never read a half-written value.
#include <memory>
#include <optional>
#include <string>
#include <tessarilkex/tessarilkex.hpp>
#include <utility>

#include "arguments.hpp"
#include "bindings.hpp"
#include "integers.hpp"
#include "without_gil.hpp"

namespace tessarilkex::python {
namespace {

namespace py = pybind11;

using State = std::shared_ptr<const TessarilKEx>;

struct Record {
  State state;
};

py::object toIntOrNone(const std::optional<mpz_class>& value) {
  if (!value) return py::none();
  return toInt(*value);
}

// A copy of `from` with `change` applied, built without the GIL. `from` is
// taken by value: the Record's own pointer may be replaced meanwhile.
template <typename Change>
State changed(State from, Change&& change) {
  return withoutGil([&] {
    auto next = std::make_shared<TessarilKEx>(*from);
    change(*next);
    return State(std::move(next));
  });
}

Record makeRecord(py::handle s, py::handle p, py::handle clockNanos) {
  const std::int64_t bits = toInt64(s, "s");
  const std::int64_t pub = toInt64(p, "p");
  std::optional<std::int64_t> clock;
  if (!clockNanos.is_none()) clock = toInt64(clockNanos, "clock_nanos");
  return Record{withoutGil([&] {
    return std::make_shared<const TessarilKEx>(clock ? TessarilKEx::New(bits, pub, *clock)
                                                     : TessarilKEx::New(bits, pub));
  })};
}

void setPeerD(Record& record, py::handle value) {
  std::optional<mpz_class> peer;
  if (!value.is_none()) peer = toMpz(value, "peer_d");
  record.state = changed(record.state, [&](TessarilKEx& next) { next.PeerD = std::move(peer); });
}

py::object computeFinal(Record& record) {
  const State next = changed(record.state, [](TessarilKEx& h) { h.FA(); });
  record.state = next;
  return toIntOrNone(next->Final());
}

std::string text(const Record& record) {
  const State state = record.state;
  return withoutGil([&] { return state->String(); });
}

// Sizes and which values are present; never a value, secret or not.
std::string summary(const Record& record) {
  const TessarilKEx& h = *record.state;
  return "<tessarilkex.Record s=" + std::to_string(h.S()) + " p=" + std::to_string(h.P()) +
         " peer_d=" + (h.PeerD ? "set" : "absent") + " final=" + (h.Final() ? "set" : "absent") +
         ">";
}

}  // namespace

void addRecord(py::module_& module) {
  py::class_<Record>(module, "Record", R"(One party's key-exchange record.

Record(s, p, clock_nanos=None) draws the secrets a and b (each below
2**s - 1) from a generator of its own, seeded from the wall clock in
nanoseconds since the Unix epoch, or from clock_nanos when given: records
made with the same reading draw the same secrets. Its public value is
d = fscx_revolve(a, b, p, s). Hand d to the peer (peer.peer_d = me.d),
then call fa(). Any sizes are accepted: s <= 0 gives zero values.

str() gives the six-line text form (sizes, a, b, d, peer_d and final in
hex, "<nil>" where absent); repr() shows the sizes only, never a value.

Cost: linear in s and in log2(p). Raises TypeError for a non-int
argument, OverflowError for s, p or clock_nanos outside the signed 64-bit
range, MemoryError when s bits do not fit.)")
      .def(py::init(&makeRecord), py::arg("s"), py::arg("p"), py::arg("clock_nanos") = py::none(),
           "__init__(self, s: int, p: int, clock_nanos: int | None = None) -> None\n\n"
           "A new record for sizes s and p; see the class's documentation.")
      .def_property_readonly(
          "s", [](const Record& r) { return r.state->S(); }, "The size s in bits of the secrets.")
      .def_property_readonly(
          "p", [](const Record& r) { return r.state->P(); },
          "The public size p: the passes that make d.")
      .def_property_readonly(
          "a", [](const Record& r) { return toInt(r.state->A()); },
          "The first secret a. Never hand it to a peer.")
      .def_property_readonly(
          "b", [](const Record& r) { return toInt(r.state->B()); },
          "The second secret b, the fixed second operand of every pass. Never hand it to a peer.")
      .def_property_readonly(
          "d", [](const Record& r) { return toInt(r.state->D()); },
          "The public value d = fscx_revolve(a, b, p, s), to hand to the peer.")
      .def_property_readonly(
          "final", [](const Record& r) { return toIntOrNone(r.state->Final()); },
          "The final value fa, or None until fa() has computed it.")
      .def_property(
          "peer_d", [](const Record& r) { return toIntOrNone(r.state->PeerD); }, &setPeerD,
          "The peer's public value, or None until set. Setting None makes it absent again;\n"
          "anything else must be an int (TypeError naming peer_d otherwise).")
      .def("fa", &computeFinal,
           "fa(self) -> int | None\n\n"
           "Sets final = fscx_revolve(peer_d, b, s - p, s) ^ a, the pass count taken exactly\n"
           "(no pass when s <= p), and returns it. Changes nothing else. While peer_d is None\n"
           "it clears final and returns None. Cost: linear in s and in log2(s - p).")
      .def("__str__", &text,
           "__str__(self) -> str\n\n"
           "The six-line text form: \"s:%d p:%d\\na:%s\\nb:%s\\nd:->%s\\n<-PeerD:%s\\nfa:%s\".")
      .def("__repr__", &summary,
           "__repr__(self) -> str\n\nThe sizes and which of peer_d and final are set; no value.");
}

}  // namespace tessarilkex::python
