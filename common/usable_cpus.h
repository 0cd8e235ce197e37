/* The number of CPUs this process may run on, for programs that start one
 * event loop per CPU. C, so that the C programs count them as the C++ ones do. */
#ifndef TESSARILKEX_USABLE_CPUS_H
#define TESSARILKEX_USABLE_CPUS_H

#ifdef __cplusplus
extern "C" {
#endif

/* usableCpuCount()
 * ----------------
 * The CPUs in this process's affinity mask (taskset narrows it), not all of
 * the machine's; the CPUs online when the mask cannot be read. At least 1.
 * Cost: one or two system calls; never fails, keeps no state. */
unsigned usableCpuCount(void);

#ifdef __cplusplus
}
#endif

#endif
