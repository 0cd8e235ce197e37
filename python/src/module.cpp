#include <pybind11/pybind11.h>

#include <string>
#include <tessarilkex/version.hpp>

#include "bindings.hpp"
#include "integers.hpp"
#include "operand_scratch.hpp"
#include "vectorcall.hpp"

// The extension of the package tessarilkex, whose __init__.py gives its
// names (python/package/).
PYBIND11_MODULE(_tessarilkex, module) {
  // Every docstring starts with its own signature, which names the Python
  // types the calls take rather than the "object" they are declared with.
  pybind11::options options;
  options.disable_function_signatures();
  module.doc() = R"(The tessarilkex key agreement and its mixing function FSCX.

WARNING: the scheme is experimental and broken: every value of an
exchange can be recovered from its public values (see eavesdrop). Do not
protect anything with it.

Values are Python ints of any size; sizes and pass counts are signed 64-bit
ints. The calls release the GIL while they compute on values of 2**15 bits
or more, so threads can run large exchanges side by side; smaller work is
done holding it, being quicker than the hand-over.

    >>> import tessarilkex
    >>> alice = tessarilkex.Record(256, 64)
    >>> bob = tessarilkex.Record(256, 64)
    >>> alice.peer_d, bob.peer_d = bob.d, alice.d
    >>> alice.fa() == bob.fa()
    True
)";
  module.attr("__version__") = std::string(tessarilkex::version());
  module.attr("_int_conversion") = tessarilkex::python::intConversion();
  tessarilkex::python::addFunctions(module);
  tessarilkex::python::addRecord(module);
  tessarilkex::python::addAnalysis(module);

  // A full collection gives back the values the collecting thread keeps
  // (operand_scratch.hpp).
  namespace py = pybind11;
  static PyMethodDef release = tessarilkex::python::method<false, 2>(
      "_release_kept_values", {"phase", "info"}, 2,
      [](py::handle phase, py::handle info) {
        if (py::str(phase).cast<std::string>() == "start" && info["generation"].cast<int>() == 2) {
          tessarilkex::python::OperandScratch::releaseKept();
        }
      },
      nullptr);
  py::object callback = py::reinterpret_steal<py::object>(
      PyCFunction_NewEx(&release, nullptr, module.attr("__name__").ptr()));
  if (!callback) throw py::error_already_set();
  py::module_::import("gc").attr("callbacks").attr("append")(callback);
}
