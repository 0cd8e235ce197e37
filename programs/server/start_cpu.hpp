// Where a worker's new thread starts: the choice, apart from the threads.
#pragma once

#include <vector>

namespace tessaril::server {

// The CPU on which a worker's new generation starts its thread, given `last`,
// where the generation it replaces last ran (-1: none, or not known), `own`,
// the worker's place in the process's CPUs (-1: not known), `cpus`, the CPUs
// the process may use, and `taken`, where the other workers are now. The
// first of `last`, `own` and then `cpus` in order that no other worker holds,
// so that a renewal keeps where the scheduler moved the worker without ever
// putting it on another worker's CPU; -1 (wherever the scheduler likes) when
// every CPU is taken or none is known. A pure function; cost linear in
// cpus.size() * taken.size().
int startCpu(int last, int own, const std::vector<int>& cpus, const std::vector<int>& taken);

}  // namespace tessaril::server
