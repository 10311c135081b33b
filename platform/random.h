// A pseudo-random generator (std::mt19937) held by whoever draws from it;
// the same seed gives the same sequence.
#pragma once

#include <cstdint>
#include <random>

struct TRandom {
    std::mt19937 Engine;
};

void RandomSeed(TRandom& random, uint32_t seed);

// An integer uniformly distributed over 0 .. n - 1 (n >= 1).
int RandomInt(TRandom& random, int n);
