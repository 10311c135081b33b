#include "solver/probe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

using Ext = long double;

}  // namespace

void PrepareProbe(TProbe& probe, int32_t width, int32_t height, float scale, uint32_t seed)
{
    if (width != height || width < 4 || width > MaxProbeViewSize || width % 4 != 0)
        throw std::invalid_argument("the probe view must be square, a multiple of 4 and at most 512");
    probe.Width = width;
    probe.Height = height;
    probe.Scale = scale;
    probe.Seed = seed;
    RandomSeed(probe.Random, probe.Seed);
    probe.Times = {};
    BuildProbeWeights(probe);
}

void BuildProbeWeights(TProbe& probe)
{
    probe.Weights.assign(static_cast<size_t>(probe.Width) * probe.Height, 0.0f);
    for (int i = 0; i < probe.Width; ++i) {
        Ext a = 0.5L * std::sin(3.14L * i / (probe.Width - 1));
        for (int j = 0; j < probe.Height; ++j)
            probe.Weights[static_cast<size_t>(i) * probe.Width + j] =
                static_cast<float>(std::sin(3.14L * j / (probe.Height - 1)) * a + 0.5L);
    }
}

void ProbeEye(const TVector3& position, const TVector3& direction, float scale, double eye[3], double centre[3])
{
    eye[0] = static_cast<double>(Ext(direction.x) * scale / 1000 + position.x);
    eye[1] = static_cast<double>(Ext(direction.y) * scale / 1000 + position.y);
    eye[2] = static_cast<double>(Ext(direction.z) * scale / 1000 + position.z);
    // One unit ahead, as the stored bakes were made; from a scale of 1000 on
    // the eye itself stands a unit or more out, so the centre goes as far
    // again beyond it, or the camera would look back into its own surface.
    const Ext ahead = scale < 1000 ? 1 : 2 * Ext(scale) / 1000;
    centre[0] = static_cast<double>(Ext(position.x) + ahead * direction.x);
    centre[1] = static_cast<double>(Ext(position.y) + ahead * direction.y);
    centre[2] = static_cast<double>(Ext(position.z) + ahead * direction.z);
}

namespace {

// Eight views at once, one per lane of 256-bit vectors, for views of RGBA
// pixels. Each step is the scalar step's: r = float(r + pixel * weight),
// where the product and the sum are exact in double precision, is the
// correctly rounded sum of r and the exact product; a fused multiply-add
// rounds exactly that once. So the sums are bit for bit the scalar ones.
// The eight pixels of a step are gathered by their offsets from the first
// view (in 32-bit words, so the views must lie within 8 GB of it and start
// on 4-byte boundaries).
#if defined(__x86_64__)
constexpr int WideLanes = 8;

bool WideOffsets(const uint8_t* const* views, int first, int count, int32_t offsets[WideLanes])
{
    const uint8_t* base = views[first];
    for (int k = 0; k < WideLanes; ++k) {
        const uint8_t* view = views[first + k < count ? first + k : first];
        const ptrdiff_t bytes = view - base;
        if (bytes % 4 != 0 || bytes / 4 > INT32_MAX || bytes / 4 < INT32_MIN)
            return false;
        offsets[k] = static_cast<int32_t>(bytes / 4);
    }
    return true;
}

// Word m of each of the eight vectors `rows` into vector m: an 8 x 8
// transpose of 32-bit words.
__attribute__((target("avx2"))) inline void TransposeEightWords(__m256i rows[WideLanes])
{
    __m256i pairs[WideLanes], quads[WideLanes];
    for (int k = 0; k < WideLanes; k += 2) {
        pairs[k] = _mm256_unpacklo_epi32(rows[k], rows[k + 1]);
        pairs[k + 1] = _mm256_unpackhi_epi32(rows[k], rows[k + 1]);
    }
    for (int k = 0; k < WideLanes; k += 4) {
        quads[k] = _mm256_unpacklo_epi64(pairs[k], pairs[k + 2]);
        quads[k + 1] = _mm256_unpackhi_epi64(pairs[k], pairs[k + 2]);
        quads[k + 2] = _mm256_unpacklo_epi64(pairs[k + 1], pairs[k + 3]);
        quads[k + 3] = _mm256_unpackhi_epi64(pairs[k + 1], pairs[k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        rows[k] = _mm256_permute2x128_si256(quads[k], quads[k + 4], 0x20);
        rows[k + 4] = _mm256_permute2x128_si256(quads[k], quads[k + 4], 0x31);
    }
}

// One pixel of each view, weighted, into the views' sums.
__attribute__((target("avx2,fma"))) inline void AddWeighted(__m256i pixels, float weight, __m256& r, __m256& g,
                                                             __m256& b)
{
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256 w = _mm256_set1_ps(weight);
    r = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(pixels, byte)), w, r);
    g = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte)), w, g);
    b = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte)), w, b);
}

__attribute__((target("avx2,fma"))) void AverageEightViews(const TProbe& probe, const uint8_t* base,
                                                            const int32_t offsets[WideLanes], size_t rowBytes,
                                                            float sums[3][WideLanes])
{
    const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets));
    __m256 r = _mm256_setzero_ps(), g = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    const int wholeRuns = probe.Height / WideLanes * WideLanes;
    for (int i = 0; i < probe.Width; ++i) {
        const float* weights = probe.Weights.data() + static_cast<size_t>(i) * probe.Width;
        const auto* row = reinterpret_cast<const int*>(base + i * rowBytes);
        // Eight pixels of each view read as one row and transposed: far
        // cheaper than a gather a pixel.
        int j = 0;
        for (; j < wholeRuns; j += WideLanes) {
            __m256i pixels[WideLanes];
            for (int k = 0; k < WideLanes; ++k)
                pixels[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j + offsets[k]));
            TransposeEightWords(pixels);
            for (int m = 0; m < WideLanes; ++m)
                AddWeighted(pixels[m], weights[j + m], r, g, b);
        }
        for (; j < probe.Height; ++j)
            AddWeighted(_mm256_i32gather_epi32(row + j, lanes, 4), weights[j], r, g, b);
    }
    _mm256_storeu_ps(sums[0], r);
    _mm256_storeu_ps(sums[1], g);
    _mm256_storeu_ps(sums[2], b);
}

bool CanAverageWide()
{
    static const bool can = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return can;
}
#else
constexpr int WideLanes = 8;

bool CanAverageWide()
{
    return false;
}

bool WideOffsets(const uint8_t* const*, int, int, int32_t[WideLanes])
{
    return false;
}

void AverageEightViews(const TProbe&, const uint8_t*, const int32_t[WideLanes], size_t, float[3][WideLanes]) {}
#endif

// The views eight at a time, from the first on, while they can go that way;
// returns the first view left for the four-lane loop.
int AverageWide(const TProbe& probe, const uint8_t* const* views, int count, size_t pixelBytes, size_t rowBytes,
                TVector3* averages)
{
    if (pixelBytes != 4 || !CanAverageWide())
        return 0;
    const int32_t divisor = probe.Width * probe.Height * 255;
    int first = 0;
    for (; first < count; first += WideLanes) {
        int32_t offsets[WideLanes];
        if (!WideOffsets(views, first, count, offsets))
            return first;
        float sums[3][WideLanes];
        AverageEightViews(probe, views[first], offsets, rowBytes, sums);
        for (int k = 0; k < WideLanes && first + k < count; ++k)
            averages[first + k] = {static_cast<float>(Ext(sums[0][k]) / divisor),
                                   static_cast<float>(Ext(sums[1][k]) / divisor),
                                   static_cast<float>(Ext(sums[2][k]) / divisor)};
    }
    return count;
}

}  // namespace

void AverageProbeViews(const TProbe& probe, const uint8_t* const* views, int count, size_t pixelBytes,
                       size_t rowBytes, TVector3* averages)
{
    // Views of RGBA pixels go eight at a time where the processor has the
    // vector instructions for it.
    const int done = AverageWide(probe, views, count, pixelBytes, rowBytes, averages);
    views += done;
    averages += done;
    count -= done;

    // Each sum is rounded to float before the next addition, so one view's
    // sums form a chain of dependent steps; four views side by side keep the
    // processor busy. The rounding is the only inexact step: a weight is a
    // float in [0.5, 1), a multiple of 2^-24, so every product of a byte and
    // a weight, and every sum with the accumulator, is a multiple of 2^-24
    // below 2^27 and is held exactly in double precision, as in extended
    // precision.
    constexpr int Lanes = 4;
    const int32_t divisor = probe.Width * probe.Height * 255;
    for (int first = 0; first < count; first += Lanes) {
        const uint8_t* lane[Lanes];
        for (int k = 0; k < Lanes; ++k)
            lane[k] = views[first + k < count ? first + k : first];
        float r[Lanes] = {}, g[Lanes] = {}, b[Lanes] = {};
        for (int i = 0; i < probe.Width; ++i) {
            const float* weights = probe.Weights.data() + static_cast<size_t>(i) * probe.Width;
            const size_t row = i * rowBytes;
            for (int j = 0; j < probe.Height; ++j) {
                const double w = weights[j];
                const size_t at = row + j * pixelBytes;
                for (int k = 0; k < Lanes; ++k) {
                    const uint8_t* pixel = lane[k] + at;
                    r[k] = static_cast<float>(r[k] + pixel[0] * w);
                    g[k] = static_cast<float>(g[k] + pixel[1] * w);
                    b[k] = static_cast<float>(b[k] + pixel[2] * w);
                }
            }
        }
        for (int k = 0; k < Lanes && first + k < count; ++k)
            averages[first + k] = {static_cast<float>(Ext(r[k]) / divisor), static_cast<float>(Ext(g[k]) / divisor),
                                   static_cast<float>(Ext(b[k]) / divisor)};
    }
}

