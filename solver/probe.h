// The hemisphere probe's CPU data: the size of its square view, its pixel
// weights, the room's scale, and the generator its rolls are drawn from;
// the weighted average of views drawn by any renderer; and where a probe's
// camera stands. No GL: the GL's one-at-a-time probe, which draws and reads
// back a view with the GL, is solver/gl_probe.h.
#pragma once

#include "math/vector.h"
#include "platform/random.h"

#include <cstddef>
#include <cstdint>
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
    int Face = 0;        // the face it looks from
    int Lightmap = 0;    // the lightmap of the texel it feeds
    int32_t Column = 0;  // of the texel (texture s; on a quad's own lightmap, along corner 0 -> 1)
    int32_t Row = 0;     // (texture t; along corner 0 -> 3)
    TVector3 Centre;     // where it stands, world units: the texel's centre on the face
    TVector3 Normal;     // the face's: where it looks
    TVector3 Up;         // roll reference: the normal x a random vector, not zero
};

// What one computation's probe holds, whatever draws its views.
struct TProbe {
    int32_t Width = 0;  // the view in pixels (32 x 32 in use)
    int32_t Height = 0;
    // The room's scale (TRoom::Scale): the eye's offset from the surface and
    // the clipping planes are those of the built-in room times it.
    float Scale = 1;
    // Pixel weights, row i (from the bottom) and column j at i * Width + j.
    std::vector<float> Weights;
    // The generator the gathering draws its rolls from, and the seed it was
    // given, so that a run can be repeated.
    TRandom Random;
    uint32_t Seed = 0;
    TProbeTimes Times;
};

// Stores the size and the scale, reseeds the generator from `seed` and
// builds the weights. The size must be square, a multiple of 4, from 4 to
// 512 (std::invalid_argument otherwise).
void PrepareProbe(TProbe& probe, int32_t width, int32_t height, float scale, uint32_t seed);
// Fills Weights for the current size: 0.5 * sin(3.14 i / (W - 1)) *
// sin(3.14 j / (H - 1)) + 0.5 (the middle of the view counts about twice as
// much as its edges).
void BuildProbeWeights(TProbe& probe);
// The averages of `count` views held elsewhere, each Width x Height pixels
// whose red, green and blue bytes start `pixelBytes` apart within a row and
// whose rows (bottom first) start `rowBytes` apart, into averages[0 .. count - 1]:
// sum of pixel * weight over the pixel count times 255, so an all-white
// view gives 0.69006, not 1.
void AverageProbeViews(const TProbe& probe, const uint8_t* const* views, int count, size_t pixelBytes,
                       size_t rowBytes, TVector3* averages);

// Where a probe's camera stands and what it looks at: the eye one thousandth
// of a unit (times the scale) in front of the surface point along the
// direction, the centre one unit ahead (twice the eye's distance where that is
// farther, in rooms of scale 1000 and more); summed in extended precision.
void ProbeEye(const TVector3& position, const TVector3& direction, float scale, double eye[3], double centre[3]);
