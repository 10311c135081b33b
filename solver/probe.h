// The hemisphere probe: renders the room from one point of a surface, looking
// along the surface normal, into a small square view, reads it back and
// reduces it to one weighted average colour (red, green, blue in 0..1).
//
// The probe draws into an off-screen framebuffer of its own, in the window and
// headless alike, so what it reads back never depends on a window being
// visible or large enough. SetProbeView binds it; SetMainView binds again the
// framebuffer that was bound before; ReleaseProbeView deletes it.
#pragma once

#include "math/vector.h"
#include "platform/gl_objects.h"
#include "platform/random.h"
#include "scene/room.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Probe views are ProbeViewSize x ProbeViewSize pixels.
constexpr int ProbeViewSize = 32;
constexpr int MaxProbeViewSize = 512;
// The clipping planes of the built-in room's views; both scale with the room.
constexpr double ProbeNearPlane = 0.1;
constexpr double ProbeFarPlane = 1000;

// Seconds spent on each kind of work of a computation. Drawing is issuing
// the clear and the draw calls; Reading is the read-back, which waits for
// the drawing to finish; Uploading is the lightmaps' upload after each pass.
struct TProbeTimes {
    double Drawing = 0;
    double Reading = 0;
    double Averaging = 0;
    double Uploading = 0;
};

// The probe of one texel: where and how it looks, and which texel it feeds.
struct TTexelProbe {
    int Quad = 0;
    int32_t Column = 0;  // along corner 0 -> 1 of the quad (texture s)
    int32_t Row = 0;     // along corner 0 -> 3 (texture t)
    TVector3 Centre;     // texel centre in world units
    TVector3 Up;         // roll reference: the quad's normal x a random vector, not zero
};

// Everything one computation's probe holds, from SetProbeView to
// ReleaseProbeView.
struct TProbe {
    int32_t Width = 0;  // the view in pixels (32 x 32 in use)
    int32_t Height = 0;
    // The room's scale (TRoom::Scale): the eye's offset from the surface and
    // the clipping planes are those of the built-in room times it.
    float Scale = 1;
    // The read-back buffer: Width * Height pixels of red, green, blue bytes,
    // bottom row first, as glReadPixels(GL_RGB, GL_UNSIGNED_BYTE) gives it.
    std::unique_ptr<uint8_t[]> Pixels;
    // Pixel weights, row i (from the bottom) and column j at i * Width + j.
    std::vector<float> Weights;
    // The generator the gathering draws its rolls from, and the seed it was
    // given at SetProbeView, so that a run can be repeated.
    TRandom Random;
    uint32_t Seed = 0;
    // The probe's own target, and the framebuffer bound when the probe took
    // over (the window's, or the headless context's), given back by
    // SetMainView.
    GlFramebuffer Target;
    GLint OuterFramebuffer = 0;
    TProbeTimes Times;
};

// Stores the size and the scale, reseeds the generator (from `seed`, or from
// the time of day in milliseconds), binds the probe's own framebuffer of
// that size and sets its viewport, a 90-degree projection and an identity
// model-view matrix. The size must be square, a multiple of 4, from 4 to 512.
void SetProbeView(TProbe& probe, int32_t width, int32_t height, float scale = 1,
                  std::optional<uint32_t> seed = std::nullopt);
// The part of SetProbeView without the GL: stores the size and the scale,
// reseeds the generator from `seed` and builds the weights. Enough for the
// cpu renderer and the walk.
void PrepareProbe(TProbe& probe, int32_t width, int32_t height, float scale, uint32_t seed);
// Binds the probe's framebuffer again and sets its viewport and matrices,
// without touching the generator: for going on after someone else has drawn
// with the context in the middle of a computation.
void ApplyProbeView(const TProbe& probe);
// Gives Pixels a fresh buffer for the current size.
void AllocProbePixels(TProbe& probe);
// Fills Weights for the current size: 0.5 * sin(3.14 i / (W - 1)) *
// sin(3.14 j / (H - 1)) + 0.5 (the middle of the view counts about twice as
// much as its edges).
void BuildProbeWeights(TProbe& probe);
// Renders the room from `position` looking along the unit `direction`,
// rolled by `up` (not zero, not parallel to the direction), and returns its
// average.
TVector3 RenderProbe(TProbe& probe, const TRoom& room, const TVector3& position, const TVector3& direction,
                     const TVector3& up);
// Reads the probe view into Pixels.
void ReadProbe(TProbe& probe);
// The weighted average of Pixels: sum of pixel * weight over the pixel count
// times 255, so an all-white view gives 0.69006, not 1.
TVector3 AverageProbe(const TProbe& probe);
// The averages of `count` views held elsewhere, each Width x Height pixels
// whose red, green and blue bytes start `pixelBytes` apart within a row and
// whose rows (bottom first) start `rowBytes` apart, into averages[0 .. count - 1].
void AverageProbeViews(const TProbe& probe, const uint8_t* const* views, int count, size_t pixelBytes,
                       size_t rowBytes, TVector3* averages);
// Binds the framebuffer that was bound before SetProbeView and sets a
// viewport of width x height with a 45-degree projection (planes 0.1 and
// 1000 times the scale) and an identity model-view matrix.
void SetMainView(const TProbe& probe, int32_t width, int32_t height);
// Deletes the probe's framebuffer, giving the one before it back if it is
// still bound (the context must still be current).
void ReleaseProbeView(TProbe& probe);

// Where a probe's camera stands and what it looks at: the eye one thousandth
// of a unit (times the scale) in front of the surface point along the
// direction, the centre one unit ahead (twice the eye's distance where that is
// farther, in rooms of scale 1000 and more); summed in extended precision.
void ProbeEye(const TVector3& position, const TVector3& direction, float scale, double eye[3], double centre[3]);
