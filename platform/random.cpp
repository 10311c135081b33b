/*
 * Seeds, and draws from, a generator the caller owns.
 */
#include "platform/random.h"

#include "platform/clock.h"

uint32_t ChosenSeed(std::optional<uint32_t> asked)
{
    return asked ? *asked : TimeOfDayMs();
}

void RandomSeed(TRandom& random, uint32_t seed)
{
    random.Engine.seed(seed);
}

int RandomInt(TRandom& random, int n)
{
    // Both bounds are inclusive, so n = 6 yields 0 through 5.
    return std::uniform_int_distribution<int>(0, n - 1)(random.Engine);
}
