#include "solver/probe.h"

#include "platform/clock.h"
#include "platform/gl_objects.h"
#include "platform/random.h"
#include "scene/renderer.h"

#include <cmath>
#include <stdexcept>

int32_t ProbeWidth = 0;
int32_t ProbeHeight = 0;
std::unique_ptr<uint8_t[]> ProbePixels;
float ProbeWeights[ProbeWeightCapacity][ProbeWeightCapacity];
uint32_t ProbeSeed = 0;
TProbeTimes ProbeTimes;

namespace {

using Ext = long double;

// The probe's own target, alive from SetProbeView to ReleaseProbeView, and the
// framebuffer that was bound when the probe took over (the window's, 0).
GlFramebuffer ProbeTarget;
GLint OuterFramebuffer = 0;

// Viewport at the origin and a projection of `fovy` degrees; the aspect is
// the floating-point quotient of the two integers.
void SetView(int32_t width, int32_t height, double fovy, double zFar)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, static_cast<double>(width) / height, 0.1, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace

void SetProbeView(int32_t width, int32_t height, std::optional<uint32_t> seed)
{
    if (width != height || width < 4 || width > ProbeWeightCapacity || width % 4 != 0)
        throw std::invalid_argument("the probe view must be square, a multiple of 4 and at most 512");
    ProbeWidth = width;
    ProbeHeight = height;
    ProbeSeed = seed ? *seed : TimeOfDayMs();
    RandomSeed(ProbeSeed);
    ProbeTimes = {};

    if (!ProbeTarget) {
        // Remember whose framebuffer to give back only when taking over, so a
        // second SetProbeView in one computation does not lose it.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &OuterFramebuffer);
    }
    if (ProbeTarget.Width() != width || ProbeTarget.Height() != height)
        ProbeTarget = GlFramebuffer(width, height);
    ApplyProbeView();
}

void ApplyProbeView()
{
    ProbeTarget.Bind();
    SetView(ProbeWidth, ProbeHeight, 90, 1000);
}

void AllocProbePixels()
{
    ProbePixels.reset();
    ProbePixels = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(ProbeWidth) * ProbeHeight * 3);
}

void BuildProbeWeights()
{
    for (int i = 0; i < ProbeWidth; ++i) {
        Ext a = 0.5L * std::sin(3.14L * i / (ProbeWidth - 1));
        for (int j = 0; j < ProbeHeight; ++j)
            ProbeWeights[i][j] = static_cast<float>(std::sin(3.14L * j / (ProbeHeight - 1)) * a + 0.5L);
    }
}

void ProbeEye(const TVector3& position, const TVector3& direction, double eye[3], double centre[3])
{
    eye[0] = static_cast<double>(Ext(direction.x) / 1000 + position.x);
    eye[1] = static_cast<double>(Ext(direction.y) / 1000 + position.y);
    eye[2] = static_cast<double>(Ext(direction.z) / 1000 + position.z);
    centre[0] = static_cast<double>(Ext(position.x) + direction.x);
    centre[1] = static_cast<double>(Ext(position.y) + direction.y);
    centre[2] = static_cast<double>(Ext(position.z) + direction.z);
}

TVector3 RenderProbe(const TVector3& position, const TVector3& direction, const TVector3& up)
{
    double start = SecondsNow();
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    double eye[3], centre[3];
    ProbeEye(position, direction, eye, centre);
    gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up.x, up.y, up.z);
    DrawRoom();
    double drawn = SecondsNow();
    ReadProbe();
    double read = SecondsNow();
    TVector3 colour = AverageProbe();
    double averaged = SecondsNow();
    ProbeTimes.Drawing += drawn - start;
    ProbeTimes.Reading += read - drawn;
    ProbeTimes.Averaging += averaged - read;
    return colour;
}

void ReadProbe()
{
    glReadPixels(0, 0, ProbeWidth, ProbeHeight, GL_RGB, GL_UNSIGNED_BYTE, ProbePixels.get());
}

TVector3 AverageProbe()
{
    return AverageProbeView(ProbePixels.get(), 3, static_cast<size_t>(ProbeWidth) * 3);
}

TVector3 AverageProbeView(const uint8_t* pixels, size_t pixelBytes, size_t rowBytes)
{
    TVector3 average;
    AverageProbeViews(&pixels, 1, pixelBytes, rowBytes, &average);
    return average;
}

void AverageProbeViews(const uint8_t* const* views, int count, size_t pixelBytes, size_t rowBytes,
                       TVector3* averages)
{
    // Each sum is rounded to float before the next addition, so one view's
    // sums form a chain of dependent steps; four views side by side keep the
    // processor busy. The rounding is the only inexact step: a weight is a
    // float in [0.5, 1), a multiple of 2^-24, so every product of a byte and
    // a weight, and every sum with the accumulator, is a multiple of 2^-24
    // below 2^27 and is held exactly in double precision, as in extended
    // precision.
    constexpr int Lanes = 4;
    const int32_t divisor = ProbeWidth * ProbeHeight * 255;
    for (int first = 0; first < count; first += Lanes) {
        const uint8_t* lane[Lanes];
        for (int k = 0; k < Lanes; ++k)
            lane[k] = views[first + k < count ? first + k : first];
        float r[Lanes] = {}, g[Lanes] = {}, b[Lanes] = {};
        for (int i = 0; i < ProbeWidth; ++i) {
            const float* weights = ProbeWeights[i];
            const size_t row = i * rowBytes;
            for (int j = 0; j < ProbeHeight; ++j) {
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

void SetMainView(int32_t width, int32_t height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, OuterFramebuffer);
    SetView(width, height, 45, 1000);
}

void ReleaseProbeView()
{
    if (!ProbeTarget)
        return;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) == ProbeTarget.Name())
        glBindFramebuffer(GL_FRAMEBUFFER, OuterFramebuffer);
    ProbeTarget = GlFramebuffer();
}
