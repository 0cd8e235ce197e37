// The parts of the Python module, each adding its names to it.
#pragma once

#include <pybind11/pybind11.h>

namespace tessarilkex::python {

// fscx, fscx_revolve, is_agreeing_size and eavesdrop.
void addFunctions(pybind11::module_& module);

// The Record class.
void addRecord(pybind11::module_& module);

// agreement_rank, agreement_probability and key_candidates.
void addAnalysis(pybind11::module_& module);

}  // namespace tessarilkex::python
