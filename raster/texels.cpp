#include "raster/texels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

TTexels MakeTexels(int width, int height, const uint8_t* rgba)
{
    TTexels texels;
    texels.Width = width;
    texels.Height = height;
    texels.Rgba.resize(static_cast<size_t>(width) * height);
    if (!texels.Rgba.empty())
        std::memcpy(texels.Rgba.data(), rgba, texels.Rgba.size() * 4);
    texels.OneColour = std::all_of(texels.Rgba.begin(), texels.Rgba.end(),
                                   [&](uint32_t texel) { return texel == texels.Rgba.front(); });
    return texels;
}

namespace {

void FillGroups(const TTexels& texels, uint32_t* group)
{
    const int width = texels.OneColour ? 1 : texels.Width;
    const int height = texels.OneColour ? 1 : texels.Height;
    auto at = [&](int x, int y) {
        return texels.Rgba[static_cast<size_t>(std::clamp(y, 0, height - 1)) * texels.Width +
                           std::clamp(x, 0, width - 1)];
    };
    for (int y = -1; y < height; ++y)
        for (int x = -1; x < width; ++x, group += 4) {
            group[0] = at(x, y);
            group[1] = at(x + 1, y);
            group[2] = at(x, y + 1);
            group[3] = at(x + 1, y + 1);
        }
}

}  // namespace

TTexelPool MakeTexelPool(const std::vector<TTexels>& textures)
{
    TTexelPool pool;
    size_t size = 0;
    for (const TTexels& texels : textures) {
        TTexelPool::TEntry entry;
        if (!texels.Rgba.empty()) {
            entry.Base = static_cast<int32_t>(size);
            entry.Width = texels.OneColour ? 1 : texels.Width;
            entry.Height = texels.OneColour ? 1 : texels.Height;
            size += static_cast<size_t>(entry.Width + 1) * (entry.Height + 1) * 4;
        }
        pool.Entries.push_back(entry);
    }
    pool.Groups.resize(size);
    for (size_t i = 0; i < textures.size(); ++i)
        RefillTexelPool(pool, textures, i);
    return pool;
}

void RefillTexelPool(TTexelPool& pool, const std::vector<TTexels>& textures, size_t i)
{
    const TTexels& texels = textures[i];
    if (texels.Rgba.empty())
        return;
    const TTexelPool::TEntry& entry = pool.Entries[i];
    const int width = texels.OneColour ? 1 : texels.Width;
    const int height = texels.OneColour ? 1 : texels.Height;
    if (width != entry.Width || height != entry.Height) {
        pool = MakeTexelPool(textures);
        return;
    }
    FillGroups(texels, pool.Groups.data() + entry.Base);
}

int32_t RoundToInt(float x)
{
    if (!(x >= -2147483648.0f && x < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(x));
}

uint32_t LerpTexels(uint32_t a, uint32_t b, uint32_t weight)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t from = static_cast<int32_t>((a >> shift) & 0xff);
        const int32_t to = static_cast<int32_t>((b >> shift) & 0xff);
        const int32_t step = (static_cast<int32_t>(weight) * (to - from) + 128) >> 8;
        result |= static_cast<uint32_t>((from + step) & 0xff) << shift;
    }
    return result;
}

namespace {

// Where a coordinate falls: the texel below it and its neighbour (both
// clamped to the edge) and the weight of the neighbour, 0..255.
struct TFilterTap {
    int32_t Low, High;
    uint32_t Weight;
};

TFilterTap Tap(float coordinate, int size)
{
    // In wrapping 32-bit arithmetic, as the renderer's vector lanes do.
    const auto fixed = static_cast<int32_t>(static_cast<uint32_t>(RoundToInt(coordinate * static_cast<float>(size * 256))) - 128u);
    const int32_t low = fixed >> 8;
    return {std::clamp(low, 0, size - 1), std::clamp(low + 1, 0, size - 1), static_cast<uint32_t>(fixed & 255)};
}

}  // namespace

uint32_t SampleLinear(const TTexels& texels, float s, float t)
{
    if (texels.OneColour)
        return texels.Rgba.front();
    const TFilterTap u = Tap(s, texels.Width);
    const TFilterTap v = Tap(t, texels.Height);
    const uint32_t* low = texels.Rgba.data() + static_cast<size_t>(v.Low) * texels.Width;
    const uint32_t* high = texels.Rgba.data() + static_cast<size_t>(v.High) * texels.Width;
    return LerpTexels(LerpTexels(low[u.Low], low[u.High], u.Weight), LerpTexels(high[u.Low], high[u.High], u.Weight),
                      v.Weight);
}

uint32_t MultiplyColours(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t product = ((a >> shift) & 0xff) * ((b >> shift) & 0xff);
        result |= ((product + (product >> 8) + 128) >> 8) << shift;
    }
    return result;
}
