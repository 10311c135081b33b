// What the window's progress bar and the bake's progress lines say of the
// time still to come.
#pragma once

struct TGatherProgress;

// Seconds until the computation ends, at the rate of the probes so far: 0
// before the first probe and after the last.
double SecondsLeft(const TGatherProgress& progress);
