// How many CPUs the server may run on.
#pragma once

#include <cstddef>

namespace server {

// The CPUs this process may run on (taskset narrows them), not all of the
// machine's; at least 1. Cost: one sched_getaffinity call.
std::size_t usableCpuCount();

}  // namespace server
