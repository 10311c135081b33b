// What the GL's arithmetic is on this platform (Mesa's software renderer on
// a processor with SSE2 and FMA): every rule of it that decides a byte of a
// drawing, written once. The CPU rasteriser, the batched GL path where it
// computes on the CPU, the glTF export's lit pictures and the window's
// lamp picking all take it from here; the per-pixel vector code states the
// same rules in vectors with these constants, and a test holds it to this
// scalar form view by view. No OpenGL.
#pragma once

#include <array>
#include <cstdint>
#include <climits>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- Floats to integers ---------------------------------------------------

// x rounded to the nearest integer, halves to even, as the processor's own
// conversion rounds (in the floating-point mode the program sets); out of
// the 32-bit range and NaN give INT32_MIN, as that conversion gives them.
inline int32_t RoundToInt(float x)
{
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    if (!(x >= -2147483648.0f && x < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(x));
#endif
}

// ---- Window positions -----------------------------------------------------

// Set-up snaps window positions to 1/256 of a pixel.
constexpr int SubpixelBits = 8;
constexpr int32_t SubpixelsPerPixel = 1 << SubpixelBits;

// A window coordinate in subpixels with the pixel centre at a whole number:
// (x - 1/2) * 256, rounded as the processor converts.
inline int32_t SnapToSubpixel(float x)
{
    return RoundToInt((x - 0.5f) * static_cast<float>(SubpixelsPerPixel));
}

// The pixel a snapped position lies in (its floor, for negative ones too).
constexpr int32_t PixelOfSubpixel(int32_t position)
{
    return position >> SubpixelBits;
}

// A value interpolated across a triangle at pixel (px, py) from its plane
// A0 + DaDx x + DaDy y: fma(DaDy, py, fma(DaDx, px, A0)), fused as the
// renderer's generated code fuses it on a processor with FMA.
inline float PlaneAt(float a0, float dadx, float dady, float px, float py)
{
    return std::fma(dady, py, std::fma(dadx, px, a0));
}

// A texture coordinate at a pixel from the interpolated coordinate / w and
// 1 / w, divided as the fixed-function path divides it: by the
// interpolated 1 / w, then by the interpolated q (1 at every corner), which
// comes out as (1 / w) times its reciprocal: 1, or the float just below it.
inline float DividedCoordinate(float coordinateOverW, float oneOverW)
{
    const float w = 1.0f / oneOverW;
    const float q = oneOverW * w;
    return coordinateOverW * w * (1.0f / q);
}

// ---- Depth ----------------------------------------------------------------

// Depth is stored in 24 bits; cleared to 1, it is FarDepth.
constexpr uint32_t FarDepth = 0xffffff;
constexpr float DepthScale = 16777215.0f;

// The stored depth of z: clamped to 0..1 as the processor's min and max
// take it (NaN gives 0), scaled and converted.
inline uint32_t StoredDepth(float z)
{
    z = z + 0.0f;
    z = z > 0.0f ? z : 0.0f;
    z = z < 1.0f ? z : 1.0f;
    return static_cast<uint32_t>(RoundToInt(z * DepthScale));
}

// ---- The 8-bit linear filter ---------------------------------------------

// Texture positions are taken in 1/256 of a texel and texels are blended
// with weights of 0..255.
constexpr int FilterBits = 8;
constexpr int32_t FilterSteps = 1 << FilterBits;
constexpr int32_t FilterHalf = FilterSteps / 2;

// How a texture goes on past its edges: its edge texels go on (the GL's
// GL_CLAMP_TO_EDGE), or it repeats (GL_REPEAT; every texture the GL holds
// here is a power of two a side, so repeating is a mask).
enum class TWrap { ClampToEdge, Repeat };

// Where texture coordinate `coordinate` (0..1 across) falls in a row of
// `size` texels: in 1/256 of a texel past the centre of texel 0, in
// wrapping 32-bit arithmetic as the renderer's vector lanes compute it.
inline int32_t FilterPosition(float coordinate, int size)
{
    const int32_t scaled = RoundToInt(coordinate * static_cast<float>(size * FilterSteps));
    return static_cast<int32_t>(static_cast<uint32_t>(scaled) - static_cast<uint32_t>(FilterHalf));
}

// The two texels a position blends and the weight of the second.
struct TFilterTap {
    int32_t Low = 0, High = 0;
    uint32_t Weight = 0;  // 0..255
};

inline TFilterTap FilterTap(int32_t position, int size, TWrap wrap)
{
    const int32_t low = position >> FilterBits;
    const auto weight = static_cast<uint32_t>(position & (FilterSteps - 1));
    if (wrap == TWrap::Repeat) {
        const int32_t mask = size - 1;
        return {low & mask, (low + 1) & mask, weight};
    }
    auto clamp = [size](int32_t i) { return i < 0 ? 0 : i > size - 1 ? size - 1 : i; };
    return {clamp(low), clamp(low + 1), weight};
}

// a + (b - a) * weight / 256 for one byte, rounded as the renderer's
// fixed-point lerp rounds.
constexpr int32_t LerpByte(int32_t a, int32_t b, int32_t weight)
{
    return a + ((weight * (b - a) + FilterHalf) >> FilterBits);
}

// The same for each byte of two RGBA words.
constexpr uint32_t LerpTexels(uint32_t a, uint32_t b, uint32_t weight)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto from = static_cast<int32_t>((a >> shift) & 0xff);
        const auto to = static_cast<int32_t>((b >> shift) & 0xff);
        result |= static_cast<uint32_t>(LerpByte(from, to, static_cast<int32_t>(weight)) & 0xff) << shift;
    }
    return result;
}

// ---- Colours and blending -------------------------------------------------

// A channel of the framebuffer and of a texture is one byte.
constexpr int ColourBits = 8;
constexpr float ColourMax = 255.0f;

// round(a * b / 255) for two bytes, as the renderer blends a colour over
// another with (GL_ZERO, GL_SRC_COLOR): with t = a * b, (t + t / 256 + 128)
// / 256, each division rounding down.
constexpr uint32_t MultiplyBytes(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b;
    return (t + (t >> ColourBits) + (1u << (ColourBits - 1))) >> ColourBits;
}

// The same for each byte of two RGBA words.
constexpr uint32_t MultiplyColours(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= MultiplyBytes((a >> shift) & 0xff, (b >> shift) & 0xff) << shift;
    return result;
}

// A colour channel of 0..1 as a byte of the framebuffer: clamped (NaN to
// 0), times 255, converted.
inline uint32_t ColourByte(float c)
{
    c = c > 0.0f ? c : 0.0f;
    c = c < 1.0f ? c : 1.0f;
    return static_cast<uint32_t>(RoundToInt(c * ColourMax));
}

// ---- Polygons into triangles ---------------------------------------------

// A polygon of four corners is drawn as a quad (GL_QUADS), any other as a
// convex polygon (GL_POLYGON).
constexpr int QuadCorners = 4;

// The two triangles the GL makes of a quad drawn on its own: (0, 1, 2) and
// (0, 2, 3) when no corner lies outside the view; (0, 1, 3) and (1, 2, 3)
// when its clipper has to cut the quad. The two splits meet along different
// diagonals, so their pixels differ along them: a drawing that should give
// the GL's bytes splits as the GL would in that view.
constexpr int WholeQuadSplit[2][3] = {{0, 1, 2}, {0, 2, 3}};
constexpr int ClippedQuadSplit[2][3] = {{0, 1, 3}, {1, 2, 3}};

// The triangles the GL makes of a convex polygon, and of what its clipper
// leaves of a triangle: a fan about corner 0, triangle k (k = 2 .. n - 1)
// being corners (k - 1, k, 0). The same triangles in another order of
// their corners interpolate their values from another corner, and round
// differently.
constexpr std::array<int, 3> FanTriangle(int k)
{
    return {k - 1, k, 0};
}
