// Draws one probe view of a scene of textured quads and coloured lamps on
// the CPU, pixel for pixel as the GL's software renderer here draws it with
// the room renderer's calls: each quad a draw of its own, its surface
// picture with its lightmap multiplied over it, then the lamps, seen from
// both sides, in their colours. No OpenGL: any thread may draw views of one
// scene at once, each with scratch buffers of its own.
#pragma once

#include "math/vector.h"
#include "raster/pixel_code.h"
#include "raster/quad_culling.h"
#include "raster/scene_quad.h"
#include "raster/texels.h"
#include "raster/triangle_setup.h"
#include "raster/view_matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TSceneLamp {
    std::vector<TVector3> Corners;  // a flat convex polygon, world units
    float Colour[3] = {1, 1, 1};    // red, green, blue, 0..1
};

// The lamps as the GL receives them: consecutive lamps of four corners
// arrive as one draw of quads (the GL joins draws of the same kind that
// follow one another with nothing in between), any other lamp as a polygon
// of its own. Whether a draw has to be clipped is decided for the whole
// draw, and decides how its quads are split.
struct TLampDraw {
    int First = 0;
    int Count = 0;
    bool Quads = true;
};

struct TProbeScene {
    int Pixels = 0;  // the view is Pixels x Pixels
    TMatrix4 Projection{};
    float Scale = 1;  // the scene's size as a multiple of 40 units
    std::vector<TSceneQuad> Quads;  // in drawing order
    std::vector<TVector3> Points;   // every quad corner once (IndexScenePoints)
    TQuadClusters Clusters;         // of Quads, for choosing those a view may show
    std::vector<TSceneLamp> Lamps;
    std::vector<TLampDraw> LampDraws;
    std::vector<TTexels> Textures;
    TTexelPool Pool;  // of Textures, for the vector code
    TPixelCode Code = TPixelCode::Best;
};

// Gives the scene's quads their corner points: each place where corners
// meet once.
void IndexScenePoints(TProbeScene& scene);

// Groups the lamps into the draws the GL makes of them.
std::vector<TLampDraw> LampDrawsOf(const std::vector<TSceneLamp>& lamps);

// Where views drawn to be averaged together lie apart in one buffer, in
// pixels: a cache line more than a view, so that the same pixel of eight
// views a power of two apart does not fall in one cache set.
inline size_t ViewStride(int pixels)
{
    return static_cast<size_t>(pixels) * static_cast<size_t>(pixels) + 16;
}

constexpr int32_t NoOwner = -1;
constexpr int32_t TieFlag = 1 << 30;

// What a view's drawing needs besides the scene, reused from view to view.
struct TViewScratch {
    std::vector<uint32_t> Depth;  // 24-bit depth per pixel
    // The triangle that wrote the pixel last, with TieFlag where an earlier
    // fragment had the same depth; NoOwner where nothing was drawn.
    std::vector<int32_t> Owner;
    struct TDrawnTriangle {
        TRasterTriangle Raster;
        int Quad = -1;  // the quad it belongs to; -1 for a lamp
        int Lamp = -1;
        TPlaneEquation Colour[3];  // lamps only
    };
    // The view's triangles are Triangles[0 .. TriangleCount), the quads'
    // [0 .. QuadTriangles); the vector only grows.
    std::vector<TDrawnTriangle> Triangles;
    size_t TriangleCount = 0;
    size_t QuadTriangles = 0;
    // What shading needs of each quad triangle, one record of 16 words, so
    // that the pixels of one vector can read their own triangles' values.
    struct TShadeRecord {
        float W[3], S[3], T[3];  // planes: A0, DaDx, DaDy
        int32_t LightBase = 0;   // the lightmap's entry in the scene's texel pool
        int32_t LightSize = 0;   // width | height << 16
        int32_t SurfaceBase = 0;
        int32_t SurfaceSize = 0;
        int32_t SurfaceOneColour = 0;  // 1: the surface is SurfaceColour everywhere
        uint32_t SurfaceColour = 0;
        int32_t Unused = 0;
    };
    static_assert(sizeof(TShadeRecord) == 16 * sizeof(int32_t), "the vector code reads records as 16 words");
    std::vector<TShadeRecord> ShadeRecords;
    std::vector<uint64_t> Shown;  // one bit a quad: it may show in the view
    // The scene's points as this view places them, each worked out on first
    // use: PointVertices[i] holds point i where PointView[i] == View.
    std::vector<TRasterVertex> PointVertices;
    std::vector<uint32_t> PointView;
    uint32_t View = 0;
};

// Draws the view with clip-from-world matrix `clipFromWorld` (projection
// times look-at) from `eye` into `pixels`: Pixels x Pixels RGBA words, the
// bottom row first, as the GL reads them back. Its three steps:
void DrawProbeView(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3],
                   TViewScratch& scratch, uint32_t* pixels);
// The triangles the view shows, set up: the quads' in drawing order, then
// the lamps'.
void CollectTriangles(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3],
                      TViewScratch& scratch);
// Which triangle each pixel shows after the depth test, and where quads
// tie for the nearest depth.
void ResolveDepth(const TProbeScene& scene, TViewScratch& scratch);
// The colour of every pixel.
void ShadePixels(const TProbeScene& scene, TViewScratch& scratch, uint32_t* pixels);

// What quad triangle `drawn` gives pixel (px, py): its surface texel
// (surface true) or the lightmap texel the lightmap pass multiplies in. The
// scalar form of the shading; the vector code (raster/pixel_kernels.h)
// gives the same bytes.
uint32_t QuadTexel(const TProbeScene& scene, const TViewScratch::TDrawnTriangle& drawn, int px, int py,
                   bool surface);
