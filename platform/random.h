#pragma once

#include <cstdint>

// The program's one pseudo-random generator (std::mt19937). Reseeded at the
// start of every computation; the same seed gives the same sequence.
void RandomSeed(uint32_t seed);

// An integer uniformly distributed over 0 .. n - 1 (n >= 1).
int RandomInt(int n);
