// How many processor cores this process may run on.
#pragma once

// The cores in the process's affinity mask (what a scheduler or taskset
// gave it), at least 1.
int UsableCores();
