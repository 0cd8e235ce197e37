/*
 * Turns the C++ exception in flight into the Python error indicator by rethrowing it, so that the
 * first matching handler picks the Python type.
 */
#include "vectorcall.hpp"

#include <new>
#include <stdexcept>

namespace tessarilkex::python {

namespace py = pybind11;

void raiseCurrentException() noexcept {
  try {
    // With no exception in flight, this bare rethrow calls std::terminate.
    throw;
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::overflow_error& error) {
    PyErr_SetString(PyExc_OverflowError, error.what());
  } catch (const std::length_error& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::invalid_argument& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::domain_error& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::exception& error) {
    // The types caught above derive from std::exception, so this handler must follow them; a
    // std::out_of_range, matched by none of them, becomes RuntimeError here.
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
  }
}

}  // namespace tessarilkex::python
