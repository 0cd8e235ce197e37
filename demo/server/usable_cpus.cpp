/*
 * Counts the CPUs in the affinity mask, falling back to the hardware count, or 1 if that is
 * unknown.
 */
#include "usable_cpus.hpp"

#include <sched.h>

#include <thread>

namespace server {

std::size_t usableCpuCount() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&cpus));
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

}  // namespace server
