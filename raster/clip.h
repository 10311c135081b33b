// The clipping stage of the GL's vertex pipeline for a probe view, as the
// software renderer here performs it: each corner tested against the six
// planes of the view's frustum (no guard band), triangles that cross a plane
// cut by it plane by plane and fanned again. Float arithmetic in the GL's
// own order, so that every new corner lands where the GL puts it.
#pragma once

#include "raster/gl_arithmetic.h"

#include <cstdint>

// The square view the probe draws into, in pixels (window coordinates run
// from 0 to the view's side; depth from 0 to 1).
struct TViewport {
    float Scale[3];      // half the width, half the height, half the depth range
    float Translate[3];  // the centre
};
TViewport SquareViewport(int pixels);

// A corner after the vertex stage.
struct TRasterVertex {
    float Clip[4];    // clip coordinates x, y, z, w
    float Window[4] = {};  // x, y in pixels (y up), z in 0..1, and 1/w
    // x and y snapped to subpixels (SnapToSubpixel): where set-up places it.
    int32_t Fixed[2] = {};
    // Texture coordinates, q being 1 everywhere: of the surface picture, and
    // of the lightmap where a face lays it by coordinates of its own.
    float S = 0, T = 0;
    float LightS = 0, LightT = 0;
    uint32_t ClipMask = 0;
};

// Bit k set where the point lies beyond plane k: x > w, x + w < 0, y > w,
// y + w < 0, z + w < 0, z > w.
uint32_t ClipMask(const float clip[4]);

// The corner as the vertex stage hands it on: its clip mask and, for a
// corner inside the view (the only kind that reaches set-up), its window
// position (x times 1/w, times the scale, plus the translation).
TRasterVertex MakeVertex(const float clip[4], float s, float t, const TViewport& viewport);

// At most this many corners come out of clipping a triangle by six planes.
constexpr int MaxClippedCorners = 9;

// The polygon that clipping triangle (a, b, c) by the planes in `planes`
// (the union of its corners' clip masks, some of which are set) leaves, to
// be fanned as the GL fans it (FanTriangle). New corners are written to
// `made`; `corners` points into the three given and into `made`. Returns
// the number of corners (0: nothing left).
int ClipTriangle(const TRasterVertex& a, const TRasterVertex& b, const TRasterVertex& c, uint32_t planes,
                 const TViewport& viewport, TRasterVertex made[MaxClippedCorners * 2],
                 const TRasterVertex* corners[MaxClippedCorners + 1]);
