#include "usable_cpus.h"

#include <sched.h>
#include <unistd.h>

unsigned usableCpuCount(void) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  /* Fails only where the kernel's mask is wider than cpu_set_t (over 1024 CPUs). */
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
    return (unsigned)CPU_COUNT(&cpus);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? (unsigned)online : 1u;
}
