#include "solver/probe.h"

#include "platform/clock.h"
#include "scene/renderer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

using Ext = long double;

// Viewport at the origin and a projection of `fovy` degrees; the aspect is
// the floating-point quotient of the two integers.
void SetView(int32_t width, int32_t height, double fovy, double zNear, double zFar)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, static_cast<double>(width) / height, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}


}  // namespace

namespace {

void SetProbeState(TProbe& probe, int32_t width, int32_t height, float scale, uint32_t seed)
{
    if (width != height || width < 4 || width > MaxProbeViewSize || width % 4 != 0)
        throw std::invalid_argument("the probe view must be square, a multiple of 4 and at most 512");
    probe.Width = width;
    probe.Height = height;
    probe.Scale = scale;
    probe.Seed = seed;
    RandomSeed(probe.Random, probe.Seed);
    probe.Times = {};
}

}  // namespace

void PrepareProbe(TProbe& probe, int32_t width, int32_t height, float scale, uint32_t seed)
{
    SetProbeState(probe, width, height, scale, seed);
    BuildProbeWeights(probe);
}

void SetProbeView(TProbe& probe, int32_t width, int32_t height, float scale, std::optional<uint32_t> seed)
{
    SetProbeState(probe, width, height, scale, ChosenSeed(seed));

    if (!probe.Target) {
        // Remember whose framebuffer to give back only when taking over, so a
        // second SetProbeView in one computation does not lose it.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &probe.OuterFramebuffer);
    }
    if (probe.Target.Width() != width || probe.Target.Height() != height)
        probe.Target = GlFramebuffer(width, height);
    ApplyProbeView(probe);
}

void ApplyProbeView(const TProbe& probe)
{
    probe.Target.Bind();
    SetView(probe.Width, probe.Height, 90, ProbeNearPlane * probe.Scale, ProbeFarPlane * probe.Scale);
}

void AllocProbePixels(TProbe& probe)
{
    probe.Pixels.reset();
    probe.Pixels = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(probe.Width) * probe.Height * 3);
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

TVector3 RenderProbe(TProbe& probe, const TRoom& room, const TVector3& position, const TVector3& direction,
                     const TVector3& up)
{
    double start = SecondsNow();
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    double eye[3], centre[3];
    ProbeEye(position, direction, probe.Scale, eye, centre);
    gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up.x, up.y, up.z);
    DrawRoom(room);
    double drawn = SecondsNow();
    ReadProbe(probe);
    double read = SecondsNow();
    TVector3 colour = AverageProbe(probe);
    double averaged = SecondsNow();
    probe.Times.Drawing += drawn - start;
    probe.Times.Reading += read - drawn;
    probe.Times.Averaging += averaged - read;
    return colour;
}

void ReadProbe(TProbe& probe)
{
    glReadPixels(0, 0, probe.Width, probe.Height, GL_RGB, GL_UNSIGNED_BYTE, probe.Pixels.get());
}

TVector3 AverageProbe(const TProbe& probe)
{
    const uint8_t* view = probe.Pixels.get();
    TVector3 average;
    AverageProbeViews(probe, &view, 1, 3, static_cast<size_t>(probe.Width) * 3, &average);
    return average;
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

__attribute__((target("avx2,fma"))) void AverageEightViews(const TProbe& probe, const uint8_t* base,
                                                            const int32_t offsets[WideLanes], size_t rowBytes,
                                                            float sums[3][WideLanes])
{
    const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets));
    const __m256i byte = _mm256_set1_epi32(0xff);
    __m256 r = _mm256_setzero_ps(), g = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    for (int i = 0; i < probe.Width; ++i) {
        const float* weights = probe.Weights.data() + static_cast<size_t>(i) * probe.Width;
        const auto* row = reinterpret_cast<const int*>(base + i * rowBytes);
        for (int j = 0; j < probe.Height; ++j) {
            const __m256 w = _mm256_set1_ps(weights[j]);
            const __m256i pixels = _mm256_i32gather_epi32(row + j, lanes, 4);
            r = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(pixels, byte)), w, r);
            g = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte)), w, g);
            b = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte)), w, b);
        }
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

void SetMainView(const TProbe& probe, int32_t width, int32_t height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, probe.OuterFramebuffer);
    SetView(width, height, 45, ProbeNearPlane * probe.Scale, ProbeFarPlane * probe.Scale);
}

void ReleaseProbeView(TProbe& probe)
{
    if (!probe.Target)
        return;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) == probe.Target.Name())
        glBindFramebuffer(GL_FRAMEBUFFER, probe.OuterFramebuffer);
    probe.Target = GlFramebuffer();
}
