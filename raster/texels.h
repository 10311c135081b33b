// A texture's level 0 as the GL holds it, and the renderer's 8-bit linear
// filter over it (raster/gl_arithmetic.h), clamped to the edge or
// repeating. No OpenGL.
#pragma once

#include "raster/gl_arithmetic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TTexels {
    int Width = 0;
    int Height = 0;
    // Width * Height texels, row 0 (t = 0) first, each the bytes red,
    // green, blue, alpha read as one little-endian word.
    std::vector<uint32_t> Rgba;
    // Every texel the same: the filter gives that texel everywhere.
    bool OneColour = false;
    // How it goes on past its edges along s and along t; a texture that
    // repeats is a power of two a side, as every texture the GL holds here.
    TWrap WrapS = TWrap::ClampToEdge;
    TWrap WrapT = TWrap::ClampToEdge;
};

// Texels from RGBA bytes, row 0 first.
TTexels MakeTexels(int width, int height, const uint8_t* rgba, TWrap wrapS = TWrap::ClampToEdge,
                   TWrap wrapT = TWrap::ClampToEdge);

// The filtered colour at texture coordinates (s, t) (0..1 across the
// texture), as one RGBA word.
uint32_t SampleLinear(const TTexels& texels, float s, float t);

// Every texture's neighbourhoods in one array, so that the pixels of one
// vector can read different textures. For each texel position x, y from -1
// to Width - 1 and Height - 1 a group of the four texels the filter reads:
// (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), each clamped to the edge
// or wrapped round as the texture goes on; (Width + 1) * (Height + 1)
// groups, row y = -1 first, so that one load fetches a pixel's four texels.
// A texture of one colour takes the place of a 1 x 1 texture, which the
// filter reads the same.
struct TTexelPool {
    std::vector<uint32_t> Groups;
    struct TEntry {
        int32_t Base = 0;  // where its groups start in Groups
        int32_t Width = 0, Height = 0;
        bool RepeatsS = false, RepeatsT = false;
    };
    std::vector<TEntry> Entries;  // one per texture
};

// The pool of `textures`; RefillTexelPool writes texture i's groups again
// (same size) after it changed.
TTexelPool MakeTexelPool(const std::vector<TTexels>& textures);
void RefillTexelPool(TTexelPool& pool, const std::vector<TTexels>& textures, size_t i);
