// Triangle set-up as the software renderer here does it: corners snapped to
// subpixels (raster/gl_arithmetic.h), the area's sign in 64-bit integers deciding culling and
// winding, edge functions with the top-left fill rule, and float plane
// equations for the values interpolated across the triangle.
//
// Window coordinates: x to the right and y upwards in pixels, pixel (px, py)
// covering [px, px + 1) x [py, py + 1), its centre at (px + 0.5, py + 0.5).
#pragma once

#include "raster/clip.h"

#include <cstdint>

// Triangles whose bounding box is at most this many pixels a side are
// tested pixel by pixel at set-up.
constexpr int SmallSide = 4;

// Faces kept. Back: only triangles whose corners run counter-clockwise on
// the screen (the side a face is seen from); None: both (lamps).
enum class TCulling { Back, None };

// A value interpolated across a triangle: at pixel (px, py),
// fma(DaDy, py, fma(DaDx, px, A0)), the pixel-centre offset folded into A0.
struct TPlaneEquation {
    float A0 = 0;
    float DaDx = 0;
    float DaDy = 0;
};

// The plane's value at pixel (px, py), as the renderer evaluates it
// (PlaneAt).
inline float EvaluatePlane(const TPlaneEquation& p, float px, float py);

struct TRasterTriangle {
    // Edge k: inside where C[k] + (DcDy[k] py - DcDx[k] px) SubpixelsPerPixel
    // is above zero, for all three edges.
    int64_t C[3];
    int32_t DcDx[3];
    int32_t DcDy[3];
    // Pixels that may be covered: Left..Right, Bottom..Top inclusive, inside
    // the view.
    int Left, Right, Bottom, Top;
    // Some edge function reaches beyond 32 bits somewhere in the view.
    bool Wide;
    // A small triangle (its box at most SmallSide pixels a side): bit
    // (y - Bottom) * SmallSide + (x - Left) set for each pixel it covers.
    bool Small;
    uint16_t Covered;
    // Depth (0..1), 1/w, and s/w, t/w; the lightmap's s/w, t/w where they
    // were asked for (SetUpTriangle).
    TPlaneEquation Z, W, S, T;
    TPlaneEquation LightS, LightT;
    // What every plane of the triangle is made from: the corners' window
    // x and y differences times 1 / (twice the area), and corner 0's
    // position less the half pixel.
    float Dx01, Dy01, Dx20, Dy20;
    float X0, Y0;
    // 1/w at the corners, in the set-up's order (after any swap that set
    // the winding).
    float OneOverW[3];
};

// Sets the triangle up for a view of `pixels` x `pixels`, with the planes
// of the corners' lightmap coordinates where `lightPlanes`; false when it is
// culled, has no area or lies wholly outside the view.
bool SetUpTriangle(const TRasterVertex& v0, const TRasterVertex& v1, const TRasterVertex& v2, TCulling culling,
                   int pixels, TRasterTriangle& triangle, bool lightPlanes = false);

// Makes `triangle` one that covers no pixel (a small one covering none,
// with edges that hold no pixel inside): it holds a place in a view's
// drawing order for a triangle that may turn out not to show.
void MakeEmptyTriangle(TRasterTriangle& triangle);

// The plane of a value with values a0, a1, a2 at the set-up's corners.
TPlaneEquation LinearPlane(const TRasterTriangle& triangle, float a0, float a1, float a2);
// The plane of a perspective-corrected value: of a * (1/w).
TPlaneEquation PerspectivePlane(const TRasterTriangle& triangle, float a0, float a1, float a2);

// Whether the draw stage that runs before set-up for draws it has to clip
// keeps a triangle: its area from float window coordinates above zero (the
// set-up decides again from snapped ones).
bool FrontFacing(const TRasterVertex& v0, const TRasterVertex& v1, const TRasterVertex& v2);

// Whether the triangle covers pixel (px, py).
bool Covers(const TRasterTriangle& triangle, int px, int py);

inline float EvaluatePlane(const TPlaneEquation& p, float px, float py)
{
    return PlaneAt(p.A0, p.DaDx, p.DaDy, px, py);
}
