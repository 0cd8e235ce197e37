#include <pybind11/pybind11.h>

#include "bindings.hpp"

PYBIND11_MODULE(tessarilkex, module) {
  // Every docstring starts with its own signature, which names the Python
  // types the calls take rather than the "object" they are declared with.
  pybind11::options options;
  options.disable_function_signatures();
  module.doc() = R"(The tessarilkex key agreement and its mixing function FSCX.

WARNING: the scheme is experimental and broken: every value of an
exchange can be recovered from its public values (see eavesdrop). Do not
protect anything with it.

Values are Python ints of any size; sizes and pass counts are signed 64-bit
ints. The calls that compute release the GIL, so threads can run exchanges
side by side.

    >>> import tessarilkex
    >>> alice = tessarilkex.Record(256, 64)
    >>> bob = tessarilkex.Record(256, 64)
    >>> alice.peer_d, bob.peer_d = bob.d, alice.d
    >>> alice.fa() == bob.fa()
    True
)";
  tessarilkex::python::addFunctions(module);
  tessarilkex::python::addRecord(module);
}
