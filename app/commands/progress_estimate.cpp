/*
 * Extrapolates the time left from the elapsed seconds and the probes done.
 */
#include "app/commands/progress_estimate.h"

#include "solver/light_passes.h"

double SecondsLeft(const TGatherProgress& progress)
{
    if (progress.ProbesDone <= 0 || progress.ProbesDone >= progress.ProbesTotal)
        return 0;
    // For 25 of 100 probes in 10 s: 10 * 75 / 25 = 30 s.
    return progress.Seconds * static_cast<double>(progress.ProbesTotal - progress.ProbesDone) /
           static_cast<double>(progress.ProbesDone);
}
