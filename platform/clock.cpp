/*
 * Wraps the standard clocks: a steady millisecond tick, the local time of day in milliseconds, and
 * steady seconds as a double.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

uint32_t TickCount()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeping only the low 32 bits of the count is what makes the tick wrap.
    return static_cast<uint32_t>(ms);
}

uint32_t TimeOfDayMs()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    // The sub-second milliseconds come from the same `now` as the seconds, so the two parts agree.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms);
}

double SecondsNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
