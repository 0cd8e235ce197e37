// Module functions called through CPython's vectorcall protocol directly.
//
// pybind11's dispatcher costs about 0.1 µs a call (its argument records, its
// per-call life-support frame kept in thread-local storage), a third of a
// small fscx and as much as converting an int of a thousand bits. The
// functions here take their arguments as CPython hands them over, by
// position or by keyword, each as a handle that the body reads itself (as
// the bodies read every argument: arguments.hpp, integers.hpp), and
// translate the body's exceptions as pybind11 does.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace tessarilkex::python {

namespace detail {

// args[0..N) from a vectorcall's positional arguments and keywords, by the
// parameter names given; false with TypeError set when they do not fit.
template <std::size_t N>
bool bindArguments(const char* function, const std::array<const char*, N>& names,
                   PyObject* const* args, Py_ssize_t positional, PyObject* keywords,
                   std::array<pybind11::handle, N>& out) {
  if (positional > static_cast<Py_ssize_t>(N)) {
    PyErr_Format(PyExc_TypeError, "%s() takes %zu arguments (%zd given)", function, N, positional);
    return false;
  }
  for (Py_ssize_t i = 0; i < positional; ++i) out[static_cast<std::size_t>(i)] = args[i];
  const Py_ssize_t named = keywords == nullptr ? 0 : PyTuple_GET_SIZE(keywords);
  for (Py_ssize_t k = 0; k < named; ++k) {
    PyObject* key = PyTuple_GET_ITEM(keywords, k);
    std::size_t j = 0;
    while (j < N && PyUnicode_CompareWithASCIIString(key, names[j]) != 0) ++j;
    if (j == N) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
      return false;
    }
    if (out[j]) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function,
                   names[j]);
      return false;
    }
    out[j] = args[positional + k];
  }
  for (std::size_t j = 0; j < N; ++j) {
    if (!out[j]) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, names[j]);
      return false;
    }
  }
  return true;
}

}  // namespace detail

// Adds module.name(arguments...) calling body(handles...), whose result is
// cast to a Python object. Body must be a lambda without captures: each function is
// one instance of this template, whose method table lives as long as the
// process.
template <std::size_t N, typename Body>
void addFastFunction(pybind11::module_& module, const char* name,
                     const std::array<const char*, N>& parameters, Body, const char* doc) {
  static const char* function = name;
  static std::array<const char*, N> names = parameters;
  constexpr auto call = [](PyObject*, PyObject* const* args, Py_ssize_t positional,
                           PyObject* keywords) -> PyObject* {
    std::array<pybind11::handle, N> handles{};
    if (!detail::bindArguments(function, names, args, positional, keywords, handles)) {
      return nullptr;
    }
    try {
      auto result = std::apply(Body(), handles);
      if constexpr (std::is_base_of_v<pybind11::handle, decltype(result)>) {
        return result.release().ptr();
      } else {
        return pybind11::cast(result).release().ptr();
      }
    } catch (...) {
      pybind11::detail::translate_exception(std::current_exception());
      return nullptr;
    }
  };
  // A METH_FASTCALL function is stored as a PyCFunction and called by its
  // own signature; the cast goes through void (*)(), the generic function
  // pointer type.
  static PyMethodDef method{name,
                            reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(+call)),
                            METH_FASTCALL | METH_KEYWORDS, doc};
  pybind11::object made = pybind11::reinterpret_steal<pybind11::object>(
      PyCFunction_NewEx(&method, nullptr, module.attr("__name__").ptr()));
  if (!made) throw pybind11::error_already_set();
  module.add_object(name, made);
}

}  // namespace tessarilkex::python
