// The module's one calling mechanism: every function, method and property
// is a plain CPython method table entry (METH_FASTCALL | METH_KEYWORDS, or a
// getset entry), whose C function reads its arguments as CPython hands them
// over, by position or by keyword, each as a handle that the body reads
// itself (as the bodies read every argument: arguments.hpp, integers.hpp).
//
// Measured per call on an O(1) body (python/bench/calls.py's first lines,
// CPython 3.11): a vectorcall entry costs about 30 ns over the body,
// pybind11's dispatcher (module.def, class_::def, def_property) about
// 100 ns, its argument records and per-call frame included: a third of a
// small fscx, and as much as converting an int of a thousand bits.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace tessarilkex::python {

// Sets the Python error for the exception being handled (call it in a catch
// block): a Python error as it was raised; std::bad_alloc as MemoryError;
// std::length_error, std::invalid_argument and std::domain_error as
// ValueError; std::overflow_error as OverflowError; anything else as
// RuntimeError with its message.
void raiseCurrentException() noexcept;

namespace arguments {

// Where parameter `name` goes among `names`, N when none.
template <std::size_t N>
std::size_t indexOf(const std::array<const char*, N>& names, PyObject* name) {
  std::size_t j = 0;
  while (j < N && PyUnicode_CompareWithASCIIString(name, names[j]) != 0) ++j;
  return j;
}

// out[j] = value for the keyword `name`; false with TypeError set when no
// parameter has that name or it is given twice.
template <std::size_t N>
bool bindKeyword(const char* function, const std::array<const char*, N>& names, PyObject* name,
                 PyObject* value, std::array<pybind11::handle, N>& out) {
  const std::size_t j = indexOf(names, name);
  if (j == N) {
    PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, name);
    return false;
  }
  if (out[j]) {
    PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function, names[j]);
    return false;
  }
  out[j] = value;
  return true;
}

// False with TypeError set when more than N arguments come by position or
// one of the first `required` parameters has none.
template <std::size_t N>
bool checkCount(const char* function, const std::array<const char*, N>& names, std::size_t required,
                Py_ssize_t positional, const std::array<pybind11::handle, N>& out) {
  if (positional > static_cast<Py_ssize_t>(N)) {
    PyErr_Format(PyExc_TypeError, "%s() takes %zu arguments (%zd given)", function, N, positional);
    return false;
  }
  for (std::size_t j = 0; j < required; ++j) {
    if (!out[j]) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, names[j]);
      return false;
    }
  }
  return true;
}

// out from a vectorcall's positional arguments and keyword names; a
// parameter past `required` that is not given stays an empty handle.
template <std::size_t N>
bool bind(const char* function, const std::array<const char*, N>& names, std::size_t required,
          PyObject* const* args, Py_ssize_t positional, PyObject* keywords,
          std::array<pybind11::handle, N>& out) {
  const Py_ssize_t given = std::min(positional, static_cast<Py_ssize_t>(N));
  for (Py_ssize_t i = 0; i < given; ++i) out[static_cast<std::size_t>(i)] = args[i];
  const Py_ssize_t named = keywords == nullptr ? 0 : PyTuple_GET_SIZE(keywords);
  for (Py_ssize_t k = 0; k < named; ++k) {
    if (!bindKeyword(function, names, PyTuple_GET_ITEM(keywords, k), args[positional + k], out)) {
      return false;
    }
  }
  return checkCount(function, names, required, positional, out);
}

// The same from a tuple and a dict of keywords (a type's __init__).
template <std::size_t N>
bool bind(const char* function, const std::array<const char*, N>& names, std::size_t required,
          PyObject* tuple, PyObject* keywords, std::array<pybind11::handle, N>& out) {
  const Py_ssize_t positional = PyTuple_GET_SIZE(tuple);
  const Py_ssize_t given = std::min(positional, static_cast<Py_ssize_t>(N));
  for (Py_ssize_t i = 0; i < given; ++i) {
    out[static_cast<std::size_t>(i)] = PyTuple_GET_ITEM(tuple, i);
  }
  PyObject* name = nullptr;
  PyObject* value = nullptr;
  for (Py_ssize_t at = 0; keywords != nullptr && PyDict_Next(keywords, &at, &name, &value);) {
    if (!PyUnicode_Check(name)) {
      PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", function);
      return false;
    }
    if (!bindKeyword(function, names, name, value, out)) return false;
  }
  return checkCount(function, names, required, positional, out);
}

}  // namespace arguments

// A new reference to `result` as a Python object: a handle's own, None for
// nothing, pybind11's cast for a C++ value.
template <typename Result>
PyObject* toPython(Result&& result) {
  if constexpr (std::is_base_of_v<pybind11::handle, std::decay_t<Result>>) {
    return pybind11::object(std::forward<Result>(result)).release().ptr();
  } else {
    return pybind11::cast(std::forward<Result>(result)).release().ptr();
  }
}

// body(), as a C function returns it: a new reference, or nullptr with the
// body's exception set as a Python error.
template <typename Body>
PyObject* callBody(Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      Py_RETURN_NONE;
    } else {
      return toPython(body());
    }
  } catch (...) {
    raiseCurrentException();
    return nullptr;
  }
}

// A method table entry named `name` calling body(self, handles...) (WithSelf)
// or body(handles...), the handles bound to `parameters`, the first
// `required` of them needed, the others empty handles when not given. Body
// must be a lambda without captures: each entry is one instance of this
// template, whose names live as long as the process.
template <bool WithSelf, std::size_t N, typename Body>
PyMethodDef method(const char* name, const std::array<const char*, N>& parameters,
                   std::size_t required, Body, const char* doc) {
  static const char* function = name;
  static const std::array<const char*, N> names = parameters;
  static const std::size_t least = required;
  constexpr auto call = [](PyObject* self, PyObject* const* args, Py_ssize_t positional,
                           PyObject* keywords) -> PyObject* {
    std::array<pybind11::handle, N> handles{};
    if (!arguments::bind(function, names, least, args, positional, keywords, handles)) {
      return nullptr;
    }
    return callBody([&] {
      if constexpr (WithSelf) {
        return std::apply([&](auto... h) { return Body()(pybind11::handle(self), h...); }, handles);
      } else {
        return std::apply(Body(), handles);
      }
    });
  };
  // A METH_FASTCALL function is stored as a PyCFunction and called by its
  // own signature; the cast goes through void (*)(), the generic function
  // pointer type.
  return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(+call)),
                     METH_FASTCALL | METH_KEYWORDS, doc};
}

// Module function: all parameters required.
template <std::size_t N, typename Body>
void addFunction(pybind11::module_& module, const char* name,
                 const std::array<const char*, N>& parameters, Body body, const char* doc) {
  static PyMethodDef entry = method<false>(name, parameters, N, body, doc);
  pybind11::object made = pybind11::reinterpret_steal<pybind11::object>(
      PyCFunction_NewEx(&entry, nullptr, module.attr("__name__").ptr()));
  if (!made) throw pybind11::error_already_set();
  module.add_object(name, made);
}

// A getset entry reading body(self); with a setter, set(self, value), value
// an empty handle on deletion.
template <typename Get>
PyGetSetDef property(const char* name, Get, const char* doc) {
  constexpr auto get = [](PyObject* self, void*) -> PyObject* {
    return callBody([&] { return Get()(pybind11::handle(self)); });
  };
  return PyGetSetDef{name, +get, nullptr, doc, nullptr};
}

template <typename Get, typename Set>
PyGetSetDef property(const char* name, Get getter, Set, const char* doc) {
  constexpr auto set = [](PyObject* self, PyObject* value, void*) -> int {
    PyObject* done = callBody([&] { Set()(pybind11::handle(self), pybind11::handle(value)); });
    if (done == nullptr) return -1;
    Py_DECREF(done);
    return 0;
  };
  PyGetSetDef entry = property(name, getter, doc);
  entry.set = +set;
  return entry;
}

}  // namespace tessarilkex::python
