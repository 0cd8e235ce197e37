// The parts of the Python module, each adding its names to it.
#pragma once

#include <pybind11/pybind11.h>

namespace tessarilkex::python {

// fscx, fscx_revolve, is_agreeing_size, revolves_to_identity, eavesdrop,
// parse_hex and version.
void addFunctions(pybind11::module_& module);

// The Record class.
void addRecord(pybind11::module_& module);

// The analysis: agreement_rank and agreement_ranks, the odds of agreement,
// key_candidates, unknown_key_bits and is_key_candidate.
void addAnalysis(pybind11::module_& module);

}  // namespace tessarilkex::python
