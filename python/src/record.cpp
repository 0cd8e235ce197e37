// The record as Python sees it: a type of CPython's own, made from a spec,
// whose methods and properties go through the module's calling mechanism
// (vectorcall.hpp).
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
// An object made by Record.__new__ alone has no record behind it until
// __init__ or __setstate__ builds one: every use goes through built(), which
// refuses such an object with TypeError before anything is read.
#include <Python.h>
#include <structmember.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tessarilkex/tessarilkex.hpp>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "bindings.hpp"
#include "fscx/final_pass_count.hpp"
#include "integers.hpp"
#include "room_for_values.hpp"
#include "vectorcall.hpp"
#include "without_gil.hpp"

namespace tessarilkex::python {
namespace {

namespace py = pybind11;

using State = std::shared_ptr<TessarilKEx>;

// What Python's Record object holds: the record, empty until __init__,
// __setstate__ or from_secrets builds it. A subclass's instance dictionary,
// if any, comes after it.
struct RecordObject {
  PyObject_HEAD State state;
  PyObject* weakrefs;  // the weak references to it, for CPython
};

State& stateOf(py::handle self) {
  return reinterpret_cast<RecordObject*>(self.ptr())->state;
}

// The record behind `self` (a Record: the method tables check that).
// TypeError when nothing built one.
State& built(py::handle self) {
  State& state = stateOf(self);
  if (!state) {
    throw py::type_error("this Record was never initialised: make records with Record(s, p)");
  }
  return state;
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

State makeRecord(py::handle s, py::handle p, py::handle clockNanos) {
  const std::int64_t bits = toInt64(s, "s");
  const std::int64_t pub = toInt64(p, "p");
  std::optional<std::int64_t> clock;
  if (clockNanos && !clockNanos.is_none()) clock = toInt64(clockNanos, "clock_nanos");
  const std::uint64_t passes = pub > 0 ? static_cast<std::uint64_t>(pub) : 0;
  return withoutGilWhenLarge(workBits(bits, revolveSteps(passes)), [&] {
    return std::make_shared<TessarilKEx>(clock ? TessarilKEx::New(bits, pub, *clock)
                                               : TessarilKEx::New(bits, pub));
  });
}

// final belongs to the peer_d it was computed from: a new peer_d clears it
// (FA with PeerD absent does) until fa() computes it again.
void setPeerD(py::handle self, py::handle value) {
  State& record = built(self);
  if (!value) throw py::attribute_error("peer_d cannot be deleted: set it to None");
  std::optional<mpz_class> peer;
  if (!value.is_none()) peer = toMpz(value, "peer_d");
  const auto change = [&](TessarilKEx& next) {
    next.PeerD.reset();
    next.FA();
    next.PeerD = std::move(peer);
  };
  // In place, this costs nothing and needs no memory for a copy.
  if (record.use_count() == 1) {
    change(*record);
  } else {
    record = changed(record, 0, change);
  }
}

py::object computeFinal(py::handle self) {
  State& record = built(self);
  const TessarilKEx& h = *record;
  const std::uint64_t passes = finalPassCount(h.S(), h.P());
  const State next =
      changed(record, workBits(h.S(), revolveSteps(passes)), [](TessarilKEx& next) { next.FA(); });
  record = next;
  return toIntOrNone(next->Final());
}

std::string text(py::handle self) {
  const State state = built(self);
  return withoutGilWhenLarge(workBits(state->S()), [&] { return state->String(); });
}

// Sizes and which values are present; never a value, secret or not.
std::string summary(py::handle self) {
  const TessarilKEx& h = *built(self);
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

// self == other and self != other for two built records of self's type;
// NotImplemented otherwise, so that Python falls back on identity (an
// object never initialised equals only itself).
PyObject* compare(PyObject* self, PyObject* other, int op) {
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(other, Py_TYPE(self)) || !stateOf(self) ||
      !stateOf(other)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const State& mine = stateOf(self);
  const State& theirs = stateOf(other);
  const bool same = mine == theirs || sameValues(*mine, *theirs);
  return PyBool_FromLong(same == (op == Py_EQ));
}

// The instance dictionary of a subclass's record, or an empty object when
// its type gives it none.
py::object instanceDict(py::handle self) {
  if (Py_TYPE(self.ptr())->tp_dictoffset == 0) return {};
  py::object dict = py::reinterpret_steal<py::object>(PyObject_GenericGetDict(self.ptr(), nullptr));
  if (!dict) throw py::error_already_set();
  return dict;
}

// A new object of self's type (a subclass's too), made as Record.__new__
// makes one and holding `state`.
py::object sameTypeHolding(py::handle type, State state) {
  auto* made = PyObject_CallMethod(type.ptr(), "__new__", "O", type.ptr());
  py::object object = py::reinterpret_steal<py::object>(made);
  if (!object) throw py::error_already_set();
  if (!PyObject_TypeCheck(object.ptr(), reinterpret_cast<PyTypeObject*>(type.ptr()))) {
    throw py::type_error("__new__ did not make a Record");
  }
  stateOf(object) = std::move(state);
  return object;
}

// A new record of self's type sharing self's C++ record: setting peer_d or
// computing fa on either copies it first, since it is shared, so the two
// stay independent. Its instance dictionary (a subclass's) is copied,
// shallow or, with a memo, deep.
py::object copyOf(py::handle self, py::handle memo) {
  State state = built(self);
  py::object copy = sameTypeHolding(py::type::of(self), std::move(state));
  const py::object dict = instanceDict(self);
  if (!dict || PyDict_GET_SIZE(dict.ptr()) == 0) return copy;
  py::object entries = dict;
  if (memo) {
    // The copy stands for self in what the dictionary refers to.
    memo[py::int_(reinterpret_cast<std::uintptr_t>(self.ptr()))] = copy;
    entries = py::module_::import("copy").attr("deepcopy")(dict, memo);
  }
  if (PyDict_Update(instanceDict(copy).ptr(), entries.ptr()) != 0) throw py::error_already_set();
  return copy;
}

constexpr int kStateVersion = 1;

// (1, s, p, a, b, d, peer_d, final): what the record holds, for pickle.
py::tuple recordState(py::handle self) {
  const TessarilKEx& h = *built(self);
  return py::make_tuple(kStateVersion, h.S(), h.P(), toInt(h.A()), toInt(h.B()), toInt(h.D()),
                        toIntOrNone(h.PeerD), toIntOrNone(h.Final()));
}

[[noreturn]] void badState(const std::string& why) {
  throw py::value_error("Record.__setstate__: " + why);
}

// The record recordState described, its d and final computed again and
// checked against the state's: a state that no record holds is refused.
State fromState(py::handle given) {
  if (!PyTuple_Check(given.ptr())) badState("not the state of a Record (a tuple of 8, version 1)");
  const auto state = py::reinterpret_borrow<py::tuple>(given);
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
      h->PeerD = std::move(peer);
      if (final) h->FA();
    }
    return h;
  });
  if (!restored) badState("a or b is not below 2**s - 1, or negative");
  if (restored->D() != d) badState("d is not the public value of a and b");
  if (final && restored->Final() != final) badState("final is not the value for peer_d");
  return std::make_shared<TessarilKEx>(std::move(*restored));
}

// Pickle's protocols 0 and 1 would make the object through copyreg, which
// cannot make one of this class; from 2 on, Record.__new__ and __setstate__,
// whose state is the record's, paired with the instance dictionary when a
// subclass's record has one.
py::tuple reduce(py::handle self, py::handle protocol) {
  if (toInt64(protocol, "protocol") < 2) {
    throw py::type_error("a Record pickles with protocol 2 or above");
  }
  py::object state = recordState(self);
  const py::object dict = instanceDict(self);
  if (dict && PyDict_GET_SIZE(dict.ptr()) != 0) state = py::make_tuple(state, dict);
  const py::object newObject = py::module_::import("copyreg").attr("__newobj__");
  return py::make_tuple(newObject, py::make_tuple(py::type::of(self)), state);
}

// Builds the record on an object never built (as pickle makes one), and
// does nothing on any other, as a second __init__ does nothing.
void setState(py::handle self, py::handle state) {
  if (stateOf(self)) return;
  const bool withDict = PyTuple_Check(state.ptr()) && PyTuple_GET_SIZE(state.ptr()) == 2 &&
                        PyDict_Check(PyTuple_GET_ITEM(state.ptr(), 1));
  if (!withDict) {
    stateOf(self) = fromState(state);
    return;
  }
  State restored = fromState(PyTuple_GET_ITEM(state.ptr(), 0));
  const py::object dict = instanceDict(self);
  if (!dict) badState("a dictionary given for a Record that holds none");
  if (PyDict_Update(dict.ptr(), PyTuple_GET_ITEM(state.ptr(), 1)) != 0) {
    throw py::error_already_set();
  }
  stateOf(self) = std::move(restored);
}

py::object fromSecrets(py::handle type, py::handle s, py::handle p, py::handle a, py::handle b) {
  const std::int64_t bits = toInt64(s, "s");
  const std::int64_t pub = toInt64(p, "p");
  const mpz_class first = toMpz(a, "a");
  const mpz_class second = toMpz(b, "b");
  const std::uint64_t passes = pub > 0 ? static_cast<std::uint64_t>(pub) : 0;
  auto made = withoutGilWhenLarge(workBits(bits, revolveSteps(passes)), [&] {
    return TessarilKEx::FromSecrets(bits, pub, first, second);
  });
  if (!made) throw py::value_error("from_secrets: a and b must each be in 0 .. 2**s - 2");
  return sameTypeHolding(type, std::make_shared<TessarilKEx>(std::move(*made)));
}

// The slots of the type.

PyObject* newRecord(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = type->tp_alloc(type, 0);
  if (self != nullptr) new (&stateOf(self)) State();
  return self;
}

int initRecord(PyObject* self, PyObject* args, PyObject* keywords) {
  static constexpr std::array<const char*, 3> names = {"s", "p", "clock_nanos"};
  std::array<py::handle, 3> given{};
  if (!arguments::bind("Record", names, 2, args, keywords, given)) return -1;
  PyObject* done = callBody([&] {
    if (!stateOf(self)) stateOf(self) = makeRecord(given[0], given[1], given[2]);
  });
  if (done == nullptr) return -1;
  Py_DECREF(done);
  return 0;
}

void deallocRecord(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  if (reinterpret_cast<RecordObject*>(self)->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
  stateOf(self).~State();
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* reprRecord(PyObject* self) {
  return callBody([&] { return summary(self); });
}

PyObject* strRecord(PyObject* self) {
  return callBody([&] { return text(self); });
}

constexpr const char* kRecordDoc = R"(One party's key-exchange record.

Record(s, p, clock_nanos=None) draws the secrets a and b (each below
2**s - 1) from a generator of its own, seeded from the wall clock in
nanoseconds since the Unix epoch, or from clock_nanos when given: records
made with the same reading draw the same secrets. Its public value is
d = fscx_revolve(a, b, p, s). Hand d to the peer (peer.peer_d = me.d),
then call fa(). Any sizes are accepted: s <= 0 gives zero values.
Record.from_secrets(s, p, a, b) makes the record holding given secrets.

str() gives the six-line text form (sizes, a, b, d, peer_d and final in
hex, "<nil>" where absent); repr() shows the sizes only, never a value.

Cost: linear in s and in log2(p). Raises TypeError for a non-int
argument, OverflowError for s, p or clock_nanos outside the signed 64-bit
range, MemoryError when s bits do not fit.)";

}  // namespace

void addRecord(py::module_& module) {
  static PyMethodDef methods[] = {
      method<true, 0>(
          "fa", {}, 0, [](py::handle self) { return computeFinal(self); },
          "fa(self) -> int | None\n\n"
          "Sets final = fscx_revolve(peer_d, b, s - p, s) ^ a, the pass count taken\n"
          "exactly (no pass when s <= p), and returns it. Changes nothing else. While\n"
          "peer_d is None it clears final and returns None. Cost: linear in s and in\n"
          "log2(s - p)."),
      method<true, 0>(
          "__copy__", {}, 0, [](py::handle self) { return copyOf(self, {}); },
          "__copy__(self) -> Record\n\nAn equal, independent record of the same type,\n"
          "its instance attributes copied. Cost: O(1); the first change to either\n"
          "copies the values then."),
      method<true, 1>(
          "__deepcopy__", {"memo"}, 1,
          [](py::handle self, py::handle memo) { return copyOf(self, memo); },
          "__deepcopy__(self, memo: dict[int, object]) -> Record\n\nAs __copy__, the instance\n"
          "attributes deep-copied: a record holds no mutable object."),
      method<true, 0>(
          "__getstate__", {}, 0, [](py::handle self) { return recordState(self); },
          "__getstate__(self) -> tuple[int, int, int, int, int, int, int | None, int | "
          "None]\n\n"
          "(1, s, p, a, b, d, peer_d, final), for pickle and copy: the secrets a and b\n"
          "included, so a pickled record is as secret as its secrets."),
      method<true, 1>(
          "__setstate__", {"state"}, 1,
          [](py::handle self, py::handle state) { setState(self, state); },
          "__setstate__(self, state: tuple[int, int, int, int, int, int, int | None, int | None] "
          "| tuple[tuple[int, int, int, int, int, int, int | None, int | None], dict[str, "
          "object]]) -> None\n\n"
          "Restores the record __getstate__ gave (with the instance attributes, paired with\n"
          "them), on an object made by Record.__new__ (as pickle does). d and final are\n"
          "computed again and must equal the state's. Does nothing on a record already\n"
          "built, as a second __init__ does nothing. Cost: as Record(s, p) and fa(). Raises\n"
          "ValueError for a state no record holds."),
      method<true, 1>(
          "__reduce_ex__", {"protocol"}, 1,
          [](py::handle self, py::handle protocol) { return reduce(self, protocol); },
          "__reduce_ex__(self, protocol: SupportsIndex) -> tuple[object, ...]\n\n"
          "For pickle and copy: protocol 2 and above; 0 and 1 raise TypeError. The\n"
          "state pairs the record's with the instance attributes when it has any."),
      method<true, 4>(
          "from_secrets", {"s", "p", "a", "b"}, 4,
          [](py::handle type, py::handle s, py::handle p, py::handle a, py::handle b) {
            return fromSecrets(type, s, p, a, b);
          },
          "from_secrets(s: int, p: int, a: int, b: int) -> Record\n\n"
          "The record of sizes s and p holding the secrets a and b (TessarilKEx::\n"
          "FromSecrets): d computed from them as Record(s, p) computes it, peer_d and\n"
          "final absent. A class method; a subclass makes its own type. Cost: as\n"
          "Record(s, p). Raises ValueError unless a and b are each in 0 .. 2**s - 2\n"
          "(0 when s <= 1), TypeError and OverflowError as Record(s, p)."),
      {nullptr, nullptr, 0, nullptr}};
  // from_secrets is a class method, a flag the table's entries do not carry:
  // found by name, so the table's order is free.
  for (PyMethodDef& entry : methods)
    if (entry.ml_name != nullptr && std::string_view(entry.ml_name) == "from_secrets")
      entry.ml_flags |= METH_CLASS;
  static PyGetSetDef properties[] = {
      property(
          "s", [](py::handle self) { return built(self)->S(); },
          "The size s in bits of the secrets."),
      property(
          "p", [](py::handle self) { return built(self)->P(); },
          "The public size p: the passes that make d."),
      property(
          "a", [](py::handle self) { return toInt(built(self)->A()); },
          "The first secret a. Never hand it to a peer."),
      property(
          "b", [](py::handle self) { return toInt(built(self)->B()); },
          "The second secret b, the fixed second operand of every pass. Never hand it to a peer."),
      property(
          "d", [](py::handle self) { return toInt(built(self)->D()); },
          "The public value d = fscx_revolve(a, b, p, s), to hand to the peer."),
      property(
          "final", [](py::handle self) { return toIntOrNone(built(self)->Final()); },
          "The final value fa, or None until fa() computes it; setting peer_d clears it."),
      property(
          "peer_d", [](py::handle self) { return toIntOrNone(built(self)->PeerD); },
          [](py::handle self, py::handle value) { setPeerD(self, value); },
          "The peer's public value, or None until set. Setting it clears final until fa()\n"
          "computes it again; setting None makes it absent again; anything else must be\n"
          "an int (TypeError naming peer_d otherwise)."),
      {nullptr, nullptr, nullptr, nullptr, nullptr}};
  static PyMemberDef members[] = {
      {"__weaklistoffset__", T_PYSSIZET, offsetof(RecordObject, weakrefs), READONLY, nullptr},
      {nullptr, 0, 0, 0, nullptr}};
  static PyType_Slot slots[] = {{Py_tp_doc, const_cast<char*>(kRecordDoc)},
                                {Py_tp_new, reinterpret_cast<void*>(&newRecord)},
                                {Py_tp_init, reinterpret_cast<void*>(&initRecord)},
                                {Py_tp_dealloc, reinterpret_cast<void*>(&deallocRecord)},
                                {Py_tp_repr, reinterpret_cast<void*>(&reprRecord)},
                                {Py_tp_str, reinterpret_cast<void*>(&strRecord)},
                                {Py_tp_richcompare, reinterpret_cast<void*>(&compare)},
                                // Records are mutable: unhashable, as == compares their values.
                                {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
                                {Py_tp_methods, methods},
                                {Py_tp_getset, properties},
                                {Py_tp_members, members},
                                {0, nullptr}};
  // The package's name, not the extension's: pickles and reprs name the
  // class as users import it.
  static PyType_Spec spec{"tessarilkex.Record", sizeof(RecordObject), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
  py::object type = py::reinterpret_steal<py::object>(PyType_FromSpec(&spec));
  if (!type) throw py::error_already_set();
  module.add_object("Record", type);
}

}  // namespace tessarilkex::python
