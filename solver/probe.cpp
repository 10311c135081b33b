#include "solver/probe.h"

#include "platform/clock.h"
#include "scene/renderer.h"

#include <cmath>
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

// The clipping planes of the built-in room; both scale with the room.
constexpr double NearPlane = 0.1;
constexpr double FarPlane = 1000;

}  // namespace

void SetProbeView(TProbe& probe, int32_t width, int32_t height, float scale, std::optional<uint32_t> seed)
{
    if (width != height || width < 4 || width > MaxProbeViewSize || width % 4 != 0)
        throw std::invalid_argument("the probe view must be square, a multiple of 4 and at most 512");
    probe.Width = width;
    probe.Height = height;
    probe.Scale = scale;
    probe.Seed = seed ? *seed : TimeOfDayMs();
    RandomSeed(probe.Random, probe.Seed);
    probe.Times = {};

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
    SetView(probe.Width, probe.Height, 90, NearPlane * probe.Scale, FarPlane * probe.Scale);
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
    centre[0] = static_cast<double>(Ext(position.x) + direction.x);
    centre[1] = static_cast<double>(Ext(position.y) + direction.y);
    centre[2] = static_cast<double>(Ext(position.z) + direction.z);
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

void AverageProbeViews(const TProbe& probe, const uint8_t* const* views, int count, size_t pixelBytes,
                       size_t rowBytes, TVector3* averages)
{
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
    SetView(width, height, 45, NearPlane * probe.Scale, FarPlane * probe.Scale);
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
