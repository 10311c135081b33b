#include "platform/random.h"

#include <random>

namespace {
std::mt19937 generator;
}

void RandomSeed(uint32_t seed)
{
    generator.seed(seed);
}

int RandomInt(int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}
