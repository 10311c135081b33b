#include "app/commands/lit_picture.h"

#include <algorithm>
#include <cmath>

namespace {

// The two texels a linear filter blends along one axis of `size` texels, and
// the weight of the second: the coordinate is scaled to texels and moved by
// half a texel, so that a texel's centre gives that texel alone; neighbours
// outside the picture are its edge texels (clamp to edge).
struct TLinearTaps {
    int32_t First = 0;
    int32_t Second = 0;
    double Weight = 0;  // of Second, 0..1
};

TLinearTaps TapsAlong(double coordinate, int32_t size)
{
    const double position = coordinate * size - 0.5;
    const double below = std::floor(position);
    TLinearTaps taps;
    taps.Weight = position - below;
    const double last = size - 1;
    taps.First = static_cast<int32_t>(std::clamp(below, 0.0, last));
    taps.Second = static_cast<int32_t>(std::clamp(below + 1, 0.0, last));
    return taps;
}

const uint8_t* TexelAt(const TTextureImage& picture, int32_t column, int32_t row)
{
    return picture.Pixels.get() + (static_cast<size_t>(row) * picture.Width + column) * 4;
}

}  // namespace

std::array<uint8_t, 4> SampleLinear(const TTextureImage& picture, double s, double t)
{
    const TLinearTaps across = TapsAlong(s, picture.Width);
    const TLinearTaps up = TapsAlong(t, picture.Height);
    const uint8_t* t00 = TexelAt(picture, across.First, up.First);
    const uint8_t* t10 = TexelAt(picture, across.Second, up.First);
    const uint8_t* t01 = TexelAt(picture, across.First, up.Second);
    const uint8_t* t11 = TexelAt(picture, across.Second, up.Second);
    std::array<uint8_t, 4> texel{};
    for (int c = 0; c < 4; ++c) {
        const double lower = t00[c] + (t10[c] - t00[c]) * across.Weight;
        const double upper = t01[c] + (t11[c] - t01[c]) * across.Weight;
        texel[c] = static_cast<uint8_t>(std::lround(std::clamp(lower + (upper - lower) * up.Weight, 0.0, 255.0)));
    }
    return texel;
}

uint8_t MultiplyChannels(uint8_t a, uint8_t b)
{
    // round(a * b / 255) in integers: floor((2ab + 255) / 510).
    return static_cast<uint8_t>((2 * a * b + 255) / 510);
}

TTextureImage LitPicture(const TTextureImage& surface, const TTextureImage& lightmap)
{
    TTextureImage lit;
    lit.Width = std::max(surface.Width, lightmap.Width);
    lit.Height = std::max(surface.Height, lightmap.Height);
    lit.BitsPerPixel = 32;
    AllocPixels(lit);
    uint8_t* out = lit.Pixels.get();
    for (int32_t row = 0; row < lit.Height; ++row) {
        const double t = (row + 0.5) / lit.Height;
        for (int32_t column = 0; column < lit.Width; ++column, out += 4) {
            const double s = (column + 0.5) / lit.Width;
            const std::array<uint8_t, 4> colour = SampleLinear(surface, s, t);
            const std::array<uint8_t, 4> light = SampleLinear(lightmap, s, t);
            for (int c = 0; c < 3; ++c)
                out[c] = MultiplyChannels(colour[c], light[c]);
            out[3] = 255;
        }
    }
    return lit;
}
