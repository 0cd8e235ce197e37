// Running a computation with the GIL released.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

namespace tessarilkex::python {

// compute() with the GIL released, so that other Python threads run
// meanwhile; its result is returned once the GIL is held again. compute must
// touch no Python object, and what it reads must not change while it runs.
template <typename Compute>
auto withoutGil(Compute&& compute) {
  pybind11::gil_scoped_release released;
  return std::forward<Compute>(compute)();
}

}  // namespace tessarilkex::python
