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
    // Each product of a byte and a weight, and its sum with the accumulator,
    // is exact in extended precision; the sum is rounded to float once.
    float r = 0, g = 0, b = 0;
    for (int i = 0; i < ProbeWidth; ++i) {
        const uint8_t* pixel = pixels + i * rowBytes;
        for (int j = 0; j < ProbeHeight; ++j, pixel += pixelBytes) {
            Ext w = ProbeWeights[i][j];
            r = static_cast<float>(r + pixel[0] * w);
            g = static_cast<float>(g + pixel[1] * w);
            b = static_cast<float>(b + pixel[2] * w);
        }
    }
    const int32_t divisor = ProbeWidth * ProbeHeight * 255;
    return {static_cast<float>(Ext(r) / divisor), static_cast<float>(Ext(g) / divisor),
            static_cast<float>(Ext(b) / divisor)};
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
