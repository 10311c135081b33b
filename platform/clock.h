#pragma once

#include <cstdint>

// Milliseconds since an arbitrary fixed start (a steady clock), as an unsigned
// 32-bit count that wraps after about 49.7 days. Drives the turning view.
uint32_t TickCount();

// Milliseconds since midnight, local time: the default seed of a computation.
uint32_t TimeOfDayMs();

// Seconds from a steady clock, for measuring how long work takes.
double SecondsNow();
