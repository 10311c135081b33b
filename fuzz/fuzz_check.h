// What every decoded record and room plan must satisfy, checked by the fuzz
// targets: a failure aborts, so libFuzzer keeps the input that caused it.
#pragma once

#include "image/texture_image.h"
#include "scene/room_plan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool IsFinite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(const TTexCoord& c) { return std::isfinite(c.S) && std::isfinite(c.T); }

inline bool IsColour(const TVector3& c)
{
    auto unit = [](float v) { return v >= 0 && v <= 1; };
    return unit(c.x) && unit(c.y) && unit(c.z);
}

// A room's lamps: at least one, each a polygon of finite corners in a
// colour of 0..1.
inline void CheckLamps(const TRoomPlan& plan)
{
    Require(!plan.Lamps.empty() && plan.Lamps.size() <= size_t(MaxRoomLamps));
    for (const TLamp& lamp : plan.Lamps) {
        Require(lamp.Corners.size() >= 3 && IsColour(lamp.Colour));
        for (const TVector3& corner : lamp.Corners)
            Require(IsFinite(corner));
    }
}

inline void CheckDecoded(const TTextureImage& image, bool result, bool opaque)
{
    if (!result) {
        if (image.Pixels)
            std::abort();  // a refused file leaves no pixels
        return;
    }
    if (!image.Pixels)
        return;  // a TGA picture of no pixels
    if (image.Width <= 0 || image.Height <= 0 ||
        int64_t(image.Width) * image.Height * 4 > INT32_MAX)
        std::abort();
    // Touch every byte, so that AddressSanitizer sees a short allocation.
    unsigned sum = 0;
    size_t bytes = size_t(image.Width) * size_t(image.Height) * 4;
    for (size_t i = 0; i < bytes; ++i) {
        sum += image.Pixels[i];
        if (opaque && i % 4 == 3 && image.Pixels[i] != 255)
            std::abort();  // BMP pixels are always opaque
    }
    static volatile unsigned sink;
    sink = sum;
    (void)sink;
}
