// The texels of one gathering pass, in the gathering's order, each with the
// point its probe looks from and a random roll; and the light a probe's
// colour adds to its texel. The room's lightmap layout (scene/
// lightmap_layout.h) says which texels gather and where they sit: with one
// lightmap a quad, quad by quad, columns outer, rows inner, each probe at
// its texel's centre; in an atlas, page by page, row by row. Plain CPU work,
// no OpenGL.
#pragma once

#include "platform/random.h"
#include "scene/room.h"
#include "solver/probe.h"

#include <cstddef>
#include <cstdint>

// Where a walk over the texels of a pass stands.
struct TPassWalk {
    int Lightmap = 0;
    int32_t Column = 0;
    int32_t Row = 0;
    size_t Texel = 0;  // in an atlas page's list
    bool QuadReady = false;
    // Per-quad values, single precision: texel pitch along each edge, unit
    // edge directions and the centre of texel (0, 0), in world units.
    float StepU = 0, StepV = 0;
    TVector3 DirectionU, DirectionV, FirstCentre;
};

// Whether the gathering visits lightmap i: it has a size and pixels.
bool LightmapGathered(const TRoom& room, int i);
// Lightmaps that have a size but no pixels (their start picture was refused
// by the reader): the gathering leaves them out.
std::vector<int> LightmapsWithoutPixels(const TRoom& room);
// Texels visited in one pass.
int64_t TexelsPerPass(const TRoom& room);
// Fills up to `count` probes of the pass, drawing each texel's roll from
// `random`; returns how many (0 at its end).
int NextTexelProbes(const TRoom& room, TPassWalk& walk, TRandom& random, TTexelProbe* probes, int count);
// The light a probe's colour (0..1 per channel) brings its texel: 255 x
// colour, rounded to nearest with halves to even, as red, green, blue bytes.
void ProbeLight(const TVector3& colour, uint8_t light[3]);
// Adds the light of a whole pass to the texels: three bytes a texel in the
// walk's order (NextTexelProbes), each saturating at 255; then an atlas's
// padding takes the light of its neighbours.
void AddPassLight(TRoom& room, const uint8_t* light);
// Adds the light of a probe's colour (0..1 per channel) to its texel:
// 255 x colour, rounded to nearest with halves to even, saturating at 255.
void AddProbeColour(TRoom& room, const TTexelProbe& probe, const TVector3& colour);
