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

#include <cstdint>
#include <memory>
#include <optional>

constexpr int ProbeWeightCapacity = 512;

// Size of the probe view in pixels (32 x 32 in use); kept after SetMainView.
extern int32_t ProbeWidth;
extern int32_t ProbeHeight;
// The read-back buffer: ProbeWidth * ProbeHeight pixels of red, green, blue
// bytes, bottom row first, as glReadPixels(GL_RGB, GL_UNSIGNED_BYTE) gives it.
extern std::unique_ptr<uint8_t[]> ProbePixels;
// Pixel weights [row][column]; only [0, ProbeWidth) x [0, ProbeHeight) is used.
extern float ProbeWeights[ProbeWeightCapacity][ProbeWeightCapacity];
// The seed the latest SetProbeView gave the generator, so a run can be repeated.
extern uint32_t ProbeSeed;

// Stores the size, reseeds the generator (from `seed`, or from the time of day
// in milliseconds), binds the probe's own framebuffer of that size and sets
// its viewport, a 90-degree projection and an identity model-view matrix.
// The size must be square, a multiple of 4, from 4 to 512.
void SetProbeView(int32_t width, int32_t height, std::optional<uint32_t> seed = std::nullopt);
// Binds the probe's framebuffer again and sets its viewport and matrices,
// without touching the generator: for going on after someone else has drawn
// with the context in the middle of a computation.
void ApplyProbeView();
// Gives ProbePixels a fresh buffer for the current size.
void AllocProbePixels();
// Fills ProbeWeights for the current size: 0.5 * sin(3.14 i / (W - 1)) *
// sin(3.14 j / (H - 1)) + 0.5 (the middle of the view counts about twice as
// much as its edges).
void BuildProbeWeights();
// Renders the room from `position` looking along the unit `direction`, rolled
// by `up` (not zero, not parallel to the direction), and returns its average.
TVector3 RenderProbe(const TVector3& position, const TVector3& direction, const TVector3& up);
// Reads the probe view into ProbePixels.
void ReadProbe();
// The weighted average of ProbePixels: sum of pixel * weight over the pixel
// count times 255, so an all-white view gives 0.69006, not 1.
TVector3 AverageProbe();
// The same average of a view held elsewhere: ProbeWidth x ProbeHeight pixels
// whose red, green and blue bytes start `pixelBytes` apart within a row and
// whose rows (bottom first) start `rowBytes` apart.
TVector3 AverageProbeView(const uint8_t* pixels, size_t pixelBytes, size_t rowBytes);
// The averages of `count` such views at once (faster than one by one), into
// averages[0 .. count - 1].
void AverageProbeViews(const uint8_t* const* views, int count, size_t pixelBytes, size_t rowBytes,
                       TVector3* averages);
// Binds the framebuffer that was bound before SetProbeView and sets a
// viewport of width x height with a 45-degree projection (planes 0.1 and
// 1000) and an identity model-view matrix.
void SetMainView(int32_t width, int32_t height);
// Deletes the probe's framebuffer (the context must still be current).
void ReleaseProbeView();

// Seconds spent inside RenderProbe since the last SetProbeView: issuing the
// clear and the room (drawing), in the read-back, which waits for the drawing
// to finish (reading), and in AverageProbe (averaging).
struct TProbeTimes {
    double Drawing = 0;
    double Reading = 0;
    double Averaging = 0;
};
extern TProbeTimes ProbeTimes;

// The eye position of a probe: one thousandth of a unit in front of the
// surface point along the direction, summed in extended precision.
void ProbeEye(const TVector3& position, const TVector3& direction, double eye[3], double centre[3]);
