// Running out of memory as one of a program's reported failures.
//
// The library throws std::bad_alloc, rather than letting GMP end the
// process, when a size's values cannot be had; uncaught, that still ends the
// program with an abort (status 134) and a C++ runtime message. A one-shot
// program runs its work through endOnOutOfMemory instead.
#pragma once

#include <new>
#include <string_view>

namespace tessaril {

/// Writes "<program>: out of memory" and a line feed to standard error,
/// allocating nothing, and returns 1, the exit status to end with.
int reportOutOfMemory(std::string_view program);

/// run() and the exit status it returns; when it throws std::bad_alloc, the
/// report of reportOutOfMemory and status 1. What run() had buffered for
/// standard output and not yet written is dropped; what it had written
/// stays, so standard output may end in a cut printout, which status 1 marks
/// as failed. Cost: that of run().
template <class Run>
int endOnOutOfMemory(std::string_view program, Run&& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    return reportOutOfMemory(program);
  }
}

}  // namespace tessaril
