// A pseudo-random generator (std::mt19937) held by whoever draws from it;
// the same seed gives the same sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <random>

struct TRandom {
    std::mt19937 Engine;
};

void RandomSeed(TRandom& random, uint32_t seed);

// The seed of a computation: the one asked for, or where none was, the time
// of day in milliseconds. Every command chooses its seed here.
uint32_t ChosenSeed(std::optional<uint32_t> asked);

// An integer uniformly distributed over 0 .. n - 1 (n >= 1).
int RandomInt(TRandom& random, int n);
