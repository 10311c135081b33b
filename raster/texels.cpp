/*
 * Turns RGBA bytes into texels and marks those of a single colour, packs every texture into one
 * pool of four-texel filter groups, and filters a single texture directly. MakeTexelPool first
 * sizes every entry, then fills each through RefillTexelPool. RefillTexelPool rewrites one texture
 * in place, or rebuilds the whole pool when that texture's group count or wrapping no longer
 * matches its entry.
 */
#include "raster/texels.h"

#include <algorithm>
#include <cstring>

TTexels MakeTexels(int width, int height, const uint8_t* rgba, TWrap wrapS, TWrap wrapT)
{
    TTexels texels;
    texels.Width = width;
    texels.Height = height;
    texels.WrapS = wrapS;
    texels.WrapT = wrapT;
    texels.Rgba.resize(static_cast<size_t>(width) * height);
    if (!texels.Rgba.empty())
        std::memcpy(texels.Rgba.data(), rgba, texels.Rgba.size() * 4);
    // all_of over no texels is true, so an empty texture counts as one colour; the pool gives it
    // no groups.
    texels.OneColour = std::all_of(texels.Rgba.begin(), texels.Rgba.end(),
                                   [&](uint32_t texel) { return texel == texels.Rgba.front(); });
    return texels;
}

namespace {

void FillGroups(const TTexels& texels, uint32_t* group)
{
    const int width = texels.OneColour ? 1 : texels.Width;
    const int height = texels.OneColour ? 1 : texels.Height;
    const bool repeatsS = texels.WrapS == TWrap::Repeat, repeatsT = texels.WrapT == TWrap::Repeat;
    auto at = [&](int x, int y) {
        // Repeating masks with width - 1, which needs a power-of-two side: with width 8, -1 & 7
        // gives 7, while clamping turns -1 into 0.
        x = repeatsS ? x & (width - 1) : std::clamp(x, 0, width - 1);
        y = repeatsT ? y & (height - 1) : std::clamp(y, 0, height - 1);
        return texels.Rgba[static_cast<size_t>(y) * texels.Width + x];
    };
    // Starting at -1 gives (width + 1) * (height + 1) groups, the count MakeTexelPool reserves at
    // entry.Base.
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
            entry.RepeatsS = texels.WrapS == TWrap::Repeat;
            entry.RepeatsT = texels.WrapT == TWrap::Repeat;
            // Four words a group: a 4 x 2 texture takes 5 * 3 * 4 = 60 words.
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
    // A new size or wrapping changes the group layout, so the pool is rebuilt, which can move the
    // Base of every later texture.
    if (width != entry.Width || height != entry.Height || (texels.WrapS == TWrap::Repeat) != entry.RepeatsS ||
        (texels.WrapT == TWrap::Repeat) != entry.RepeatsT) {
        pool = MakeTexelPool(textures);
        return;
    }
    FillGroups(texels, pool.Groups.data() + entry.Base);
}

uint32_t SampleLinear(const TTexels& texels, float s, float t)
{
    if (texels.OneColour)
        return texels.Rgba.front();
    const TFilterTap u = FilterTap(FilterPosition(s, texels.Width), texels.Width, texels.WrapS);
    const TFilterTap v = FilterTap(FilterPosition(t, texels.Height), texels.Height, texels.WrapT);
    const uint32_t* low = texels.Rgba.data() + static_cast<size_t>(v.Low) * texels.Width;
    const uint32_t* high = texels.Rgba.data() + static_cast<size_t>(v.High) * texels.Width;
    // Blends along s within rows v.Low and v.High, then blends the two rows by v.Weight.
    return LerpTexels(LerpTexels(low[u.Low], low[u.High], u.Weight), LerpTexels(high[u.Low], high[u.High], u.Weight),
                      v.Weight);
}
