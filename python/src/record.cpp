// The record as Python sees it.
//
// A Python Record points to a C++ record that the calls running without the
// GIL share: each takes its own reference while holding the GIL, and drops
// it holding the GIL again. A shared record never changes: computing fa, or
// setting peer_d while another call reads the record, builds a new one and
// swaps the pointer while holding the GIL. Only a record no call shares (the
// Record's reference the only one, which holding the GIL makes certain) is
// changed in place, and then only by quick work done holding the GIL. So the
// work done without the GIL reads a record that no other thread can alter
// meanwhile; threads racing on one Record may lose an update, as with any
// Python object, but never read a half-written value.
//
// An object made by Record.__new__ alone has no record behind it (pybind11
// leaves its storage unset until __init__): every use goes through built(),
// which refuses such an object with TypeError before anything is read.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tessarilkex/tessarilkex.hpp>
#include <utility>

#include "arguments.hpp"
#include "bindings.hpp"
#include "integers.hpp"
#include "room_for_values.hpp"
#include "without_gil.hpp"

namespace tessarilkex::python {
namespace {

namespace py = pybind11;

using State = std::shared_ptr<TessarilKEx>;

struct Record {
  State state;
};

// The record behind `self`. TypeError when __init__ never built one.
Record& built(py::handle self) {
  auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
  auto holder = instance->get_value_and_holder(py::detail::get_type_info(typeid(Record)));
  if (!holder || !holder.holder_constructed()) {
    throw py::type_error("this Record was never initialised: make records with Record(s, p)");
  }
  return *holder.value_ptr<Record>();
}

py::object toIntOrNone(const std::optional<mpz_class>& value) {
  if (!value) return py::none();
  return toInt(*value);
}

// A copy of `from` with `change` applied, built without the GIL when the
// copy and `work` (the change's own) are large. `from` is taken by value:
// the Record's own pointer may be replaced meanwhile.
template <typename Change>
State changed(State from, std::uint64_t work, Change&& change) {
  const TessarilKEx& h = *from;
  std::uint64_t longest = 0;
  for (const mpz_class* v : {&h.A(), &h.B(), &h.D()}) {
    longest = std::max(longest, room::bitsOf(*v));
  }
  for (const std::optional<mpz_class>* v : {&h.PeerD, &h.Final()}) {
    if (*v) longest = std::max(longest, room::bitsOf(**v));
  }
  return withoutGilWhenLarge(std::max(work, longest), [&] {
    // The copy's values are allocated by GMP, which ends the process when
    // memory runs out: check first that all five can be had.
    room::requireRoomForValues(longest, 5);
    auto next = std::make_shared<TessarilKEx>(h);
    change(*next);
    return next;
  });
}

Record makeRecord(py::handle s, py::handle p, py::handle clockNanos) {
  const std::int64_t bits = toInt64(s, "s");
  const std::int64_t pub = toInt64(p, "p");
  std::optional<std::int64_t> clock;
  if (!clockNanos.is_none()) clock = toInt64(clockNanos, "clock_nanos");
  const std::uint64_t passes = pub > 0 ? static_cast<std::uint64_t>(pub) : 0;
  return Record{withoutGilWhenLarge(workBits(bits, revolveSteps(passes)), [&] {
    return std::make_shared<TessarilKEx>(clock ? TessarilKEx::New(bits, pub, *clock)
                                               : TessarilKEx::New(bits, pub));
  })};
}

// final belongs to the peer_d it was computed from: a new peer_d clears it
// (FA with PeerD absent does) until fa() computes it again.
void setPeerD(py::handle self, py::handle value) {
  Record& record = built(self);
  std::optional<mpz_class> peer;
  if (!value.is_none()) peer = toMpz(value, "peer_d");
  const auto change = [&](TessarilKEx& next) {
    next.PeerD.reset();
    next.FA();
    next.PeerD = std::move(peer);
  };
  // In place, this costs nothing and needs no memory for a copy.
  if (record.state.use_count() == 1) {
    change(*record.state);
  } else {
    record.state = changed(record.state, 0, change);
  }
}

py::object computeFinal(py::handle self) {
  Record& record = built(self);
  const TessarilKEx& h = *record.state;
  const std::uint64_t passes =
      h.S() > h.P() ? static_cast<std::uint64_t>(h.S()) - static_cast<std::uint64_t>(h.P()) : 0;
  const State next = changed(record.state, workBits(h.S(), revolveSteps(passes)),
                             [](TessarilKEx& next) { next.FA(); });
  record.state = next;
  return toIntOrNone(next->Final());
}

std::string text(py::handle self) {
  const State state = built(self).state;
  return withoutGilWhenLarge(workBits(state->S()), [&] { return state->String(); });
}

// Sizes and which values are present; never a value, secret or not.
std::string summary(py::handle self) {
  const TessarilKEx& h = *built(self).state;
  return "<tessarilkex.Record s=" + std::to_string(h.S()) + " p=" + std::to_string(h.P()) +
         " peer_d=" + (h.PeerD ? "set" : "absent") + " final=" + (h.Final() ? "set" : "absent") +
         ">";
}

// Value equality over what the record holds (its generator, which draws
// nothing after New, left out).
bool sameValues(const TessarilKEx& x, const TessarilKEx& y) {
  return x.S() == y.S() && x.P() == y.P() && x.A() == y.A() && x.B() == y.B() && x.D() == y.D() &&
         x.PeerD == y.PeerD && x.Final() == y.Final();
}

py::object equal(py::handle self, py::handle other) {
  const State& mine = built(self).state;
  if (!py::isinstance(other, py::type::of(self)))
    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
  const State& theirs = built(other).state;
  return py::bool_(mine == theirs || sameValues(*mine, *theirs));
}

// A new Record sharing self's C++ record: setting peer_d or computing fa on
// either copies it first, since it is shared, so the two stay independent.
py::object copyOf(py::handle self) {
  return py::cast(Record{built(self).state});
}

constexpr int kStateVersion = 1;

// (1, s, p, a, b, d, peer_d, final): what the record holds, for pickle.
py::tuple stateOf(py::handle self) {
  const TessarilKEx& h = *built(self).state;
  return py::make_tuple(kStateVersion, h.S(), h.P(), toInt(h.A()), toInt(h.B()), toInt(h.D()),
                        toIntOrNone(h.PeerD), toIntOrNone(h.Final()));
}

[[noreturn]] void badState(const std::string& why) {
  throw py::value_error("Record.__setstate__: " + why);
}

// The record stateOf described, its d and final computed again and checked
// against the state's: a state that no record holds is refused.
Record fromState(const py::tuple& state) {
  if (state.size() != 8 || toInt64(state[0], "version") != kStateVersion) {
    badState("not the state of a Record (a tuple of 8, version 1)");
  }
  const std::int64_t bits = toInt64(state[1], "s");
  const std::int64_t pub = toInt64(state[2], "p");
  const mpz_class a = toMpz(state[3], "a");
  const mpz_class b = toMpz(state[4], "b");
  const mpz_class d = toMpz(state[5], "d");
  std::optional<mpz_class> peer;
  if (!state[6].is_none()) peer = toMpz(state[6], "peer_d");
  std::optional<mpz_class> final;
  if (!state[7].is_none()) final = toMpz(state[7], "final");
  if (final && !peer) badState("final is set without peer_d");
  const std::uint64_t passes = pub > 0 ? static_cast<std::uint64_t>(pub) : 0;
  auto restored = withoutGilWhenLarge(workBits(bits, revolveSteps(passes)), [&] {
    std::optional<TessarilKEx> h = TessarilKEx::FromSecrets(bits, pub, a, b);
    if (h) {
      h->PeerD = peer;
      if (final) h->FA();
    }
    return h;
  });
  if (!restored) badState("a or b is not below 2**s - 1, or negative");
  if (restored->D() != d) badState("d is not the public value of a and b");
  if (final && restored->Final() != final) badState("final is not the value for peer_d");
  return Record{std::make_shared<TessarilKEx>(std::move(*restored))};
}

// Pickle's protocols 0 and 1 would make the object through copyreg, which
// cannot make one of this class; from 2 on, Record.__new__ and __setstate__.
py::tuple reduce(py::handle self, py::handle protocol) {
  if (toInt64(protocol, "protocol") < 2) {
    throw py::type_error("a Record pickles with protocol 2 or above");
  }
  const py::object newObject = py::module_::import("copyreg").attr("__newobj__");
  return py::make_tuple(newObject, py::make_tuple(py::type::of(self)), stateOf(self));
}

// pybind11 calls this, as it calls __init__, only on an object whose record
// was never built; on any other it does nothing.
void setState(py::detail::value_and_holder& holder, const py::tuple& state) {
  py::detail::initimpl::setstate<py::class_<Record>>(holder, fromState(state), false);
}

}  // namespace

void addRecord(py::module_& module) {
  py::class_<Record> record(module, "Record", R"(One party's key-exchange record.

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
range, MemoryError when s bits do not fit.)");
  record
      .def(py::init(&makeRecord), py::arg("s"), py::arg("p"), py::arg("clock_nanos") = py::none(),
           "__init__(self, s: int, p: int, clock_nanos: int | None = None) -> None\n\n"
           "A new record for sizes s and p; see the class's documentation.")
      .def_property_readonly(
          "s", [](py::handle self) { return built(self).state->S(); },
          "The size s in bits of the secrets.")
      .def_property_readonly(
          "p", [](py::handle self) { return built(self).state->P(); },
          "The public size p: the passes that make d.")
      .def_property_readonly(
          "a", [](py::handle self) { return toInt(built(self).state->A()); },
          "The first secret a. Never hand it to a peer.")
      .def_property_readonly(
          "b", [](py::handle self) { return toInt(built(self).state->B()); },
          "The second secret b, the fixed second operand of every pass. Never hand it to a peer.")
      .def_property_readonly(
          "d", [](py::handle self) { return toInt(built(self).state->D()); },
          "The public value d = fscx_revolve(a, b, p, s), to hand to the peer.")
      .def_property_readonly(
          "final", [](py::handle self) { return toIntOrNone(built(self).state->Final()); },
          "The final value fa, or None until fa() computes it; setting peer_d clears it.")
      .def_property(
          "peer_d", [](py::handle self) { return toIntOrNone(built(self).state->PeerD); },
          &setPeerD,
          "The peer's public value, or None until set. Setting it clears final until fa()\n"
          "computes it again; setting None makes it absent again; anything else must be\n"
          "an int (TypeError naming peer_d otherwise).")
      .def("fa", &computeFinal,
           "fa(self) -> int | None\n\n"
           "Sets final = fscx_revolve(peer_d, b, s - p, s) ^ a, the pass count taken exactly\n"
           "(no pass when s <= p), and returns it. Changes nothing else. While peer_d is None\n"
           "it clears final and returns None. Cost: linear in s and in log2(s - p).")
      .def("__str__", &text,
           "__str__(self) -> str\n\n"
           "The six-line text form: \"s:%d p:%d\\na:%s\\nb:%s\\nd:->%s\\n<-PeerD:%s\\nfa:%s\".")
      .def("__repr__", &summary,
           "__repr__(self) -> str\n\nThe sizes and which of peer_d and final are set; no value.")
      .def("__eq__", &equal, py::arg("other"),
           "__eq__(self, other: object) -> bool\n\n"
           "Whether other is a Record holding the same s, p, a, b, d, peer_d and final.\n"
           "Records are mutable, so unhashable.")
      .def("__copy__", &copyOf,
           "__copy__(self) -> Record\n\nAn equal, independent record. Cost: O(1); the first\n"
           "change to either copies the values then.")
      .def(
          "__deepcopy__", [](py::handle self, py::handle) { return copyOf(self); }, py::arg("memo"),
          "__deepcopy__(self, memo: dict[int, object]) -> Record\n\nAs __copy__: a record holds\n"
          "no mutable object.")
      .def("__getstate__", &stateOf,
           "__getstate__(self) -> tuple[int, int, int, int, int, int, int | None, int | None]\n\n"
           "(1, s, p, a, b, d, peer_d, final), for pickle and copy: the secrets a and b\n"
           "included, so a pickled record is as secret as its secrets.")
      .def("__setstate__", &setState, py::detail::is_new_style_constructor(), py::arg("state"),
           "__setstate__(self, state: tuple[int, int, int, int, int, int, int | None, int | None]) "
           "-> None\n\n"
           "Restores the record __getstate__ gave, on an object made by Record.__new__\n"
           "(as pickle does). d and final are computed again and must equal the state's.\n"
           "Does nothing on a record already built, as a second __init__ does nothing.\n"
           "Cost: as Record(s, p) and fa(). Raises ValueError for a state no record holds.")
      .def("__reduce_ex__", &reduce, py::arg("protocol"),
           "__reduce_ex__(self, protocol: SupportsIndex) -> tuple[object, ...]\n\n"
           "For pickle and copy: protocol 2 and above; 0 and 1 raise TypeError.");
  // The package's name, not the extension's: pickles and reprs name the
  // class as users import it.
  record.attr("__module__") = "tessarilkex";
}

}  // namespace tessarilkex::python
