/*
 * Counts the CPUs in this thread's affinity mask, falling back to the hardware count and then to
 * 1.
 */
#include "platform/cores.h"

#include <sched.h>

#include <thread>

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}
