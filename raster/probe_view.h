// Draws one probe view of a scene of textured faces and coloured lamps on
// the CPU, pixel for pixel as the GL's software renderer here draws it with
// the room renderer's calls: each face a draw of its own (glBegin with
// GL_QUADS or GL_TRIANGLES), its surface picture, then its lightmap
// multiplied over it in a second pass, each by its own texture
// coordinates; then the lamps, seen from both sides, in their colours. No
// OpenGL: any thread may draw views of one scene at once, each with scratch
// buffers of its own.
#pragma once

#include "math/vector.h"
#include "raster/face_setup.h"
#include "raster/face_tree.h"
#include "raster/pixel_code.h"
#include "raster/scene_face.h"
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

// What shading reads of a face that its textures' places in the texel pool
// decide: where its lightmap and surface picture lie in the pool (width |
// height << 16 their sizes), whether the surface is one colour, and which
// of them repeat (the bits of TViewScratch's SurfaceRepeatsS and the rest).
struct TFaceShade {
    int32_t LightBase = 0;
    int32_t LightSize = 0;
    int32_t SurfaceBase = 0;
    int32_t SurfaceSize = 0;
    int32_t SurfaceOneColour = 0;  // 1: the surface is SurfaceColour everywhere
    uint32_t SurfaceColour = 0;
    int32_t Repeats = 0;
};

struct TProbeScene {
    int Pixels = 0;  // the view is Pixels x Pixels
    TMatrix4 Projection{};
    float Scale = 1;  // the scene's size as a multiple of 40 units
    std::vector<TSceneFace> Faces;  // in drawing order
    std::vector<TVector3> Points;   // every face corner once (IndexSceneFaces)
    // 1 for each face that lays its lightmap by coordinates of its own
    // (IndexSceneFaces).
    std::vector<uint8_t> OwnLightCoordinates;
    TFaceTree Tree;                 // of Faces, for choosing those a view may show
    TFaceLanes FaceLanes;           // Faces as the vector set-up reads them (IndexSceneFaces)
    std::vector<TSceneLamp> Lamps;
    std::vector<TLampDraw> LampDraws;
    std::vector<TTexels> Textures;
    TTexelPool Pool;  // of Textures, for the vector code
    std::vector<TFaceShade> FaceShades;  // of each face, with the pool (PoolSceneTextures)
    TPixelCode Code = TPixelCode::Best;
};

// Gives the scene's faces their corner points (each place where corners
// meet once), notes which of them lay their lightmaps by coordinates of
// their own, and lays them out for the vector set-up.
void IndexSceneFaces(TProbeScene& scene);

// The scene's texel pool made afresh from its textures, and its faces'
// shade words with it.
void PoolSceneTextures(TProbeScene& scene);
// The textures `changed` written into the pool again after their texels
// changed (the pool made afresh where a texture's size or wrapping
// changed), and the faces' shade words with them.
void RefillSceneTextures(TProbeScene& scene, const std::vector<size_t>& changed);

// Groups the lamps into the draws the GL makes of them.
std::vector<TLampDraw> LampDrawsOf(const std::vector<TSceneLamp>& lamps);

// Where views drawn to be averaged together lie apart in one buffer, in
// pixels: a cache line more than a view, so that the same pixel of eight
// views a power of two apart does not fall in one cache set.
inline size_t ViewStride(int pixels)
{
    return static_cast<size_t>(pixels) * static_cast<size_t>(pixels) + 16;
}

// Where a view's work goes, added up over the views drawn with a scratch
// that points at it (for the benchmarks).
struct TViewWork {
    uint64_t Views = 0;
    TTreeWalkCounts Tree;          // nodes visited, faces under the nodes in view
    uint64_t FacesCulled = 0;      // of those, dropped before set-up: facing away, outside, no pixel
    uint64_t FacesSetUp = 0;       // faces whose triangles went to set-up
    uint64_t FacesClipped = 0;     // ... of them set up one at a time: reaching outside the view (or all in a large view)
    uint64_t FacesClippedInLanes = 0;  // ... of them clipped by one plane in vectors
    uint64_t TrianglesSetUp = 0;   // faces' and lamps' triangles set up (or tested in vectors)
    uint64_t TrianglesKept = 0;    // ... that showed
    uint64_t PixelsDepthTested = 0;
    uint64_t PixelsShaded = 0;     // pixels some triangle won
};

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
        int Face = -1;  // the face it belongs to; -1 for a lamp
        int Lamp = -1;
        // Its face lays the lightmap by coordinates of its own: the
        // Raster.LightS and LightT planes (otherwise S and T serve both).
        bool OwnLightPlanes = false;
        TPlaneEquation Colour[3];  // lamps only
    };
    // The view's triangles are Triangles[0 .. TriangleCount), the faces'
    // [0 .. FaceTriangles); the vector only grows.
    std::vector<TDrawnTriangle> Triangles;
    size_t TriangleCount = 0;
    size_t FaceTriangles = 0;
    // What shading needs of each face triangle, one record of 32 words, so
    // that the pixels of one vector can read their own triangles' values.
    // What every view reads comes first (its first 16 words); the
    // lightmap's own planes and the repeats only where some face has them.
    struct TShadeRecord {
        float W[3], S[3], T[3];  // planes: A0, DaDx, DaDy
        TFaceShade Shade;        // its face's
        float LightS[3], LightT[3];  // the lightmap's, S and T where they are the same
        int32_t Unused[10] = {};
    };
    static constexpr int32_t SurfaceRepeatsS = 1, SurfaceRepeatsT = 2, LightRepeatsS = 4, LightRepeatsT = 8;
    static_assert(sizeof(TShadeRecord) == 32 * sizeof(int32_t), "the vector code reads records as 32 words");
    std::vector<TShadeRecord> ShadeRecords;
    // Some face triangle of the view has lightmap coordinates of its own or
    // a repeating texture (not so in a room laid out one lightmap a quad,
    // whose views take the shorter way).
    bool AnyOwnCoordinatesOrRepeats = false;
    std::vector<uint64_t> Shown;  // one bit a face: it may show in the view
    // The corners clipping makes, kept here rather than made afresh (and
    // cleared) for every triangle clipped.
    TRasterVertex ClipCorners[MaxClippedCorners * 2];
    // The scene's points as this view places them, each worked out on first
    // use: PointVertices[i] holds point i where PointView[i] == View.
    std::vector<TRasterVertex> PointVertices;
    std::vector<uint32_t> PointView;
    uint32_t View = 0;
    TViewWork* Work = nullptr;  // set: the views' work is added up there
};

// Draws the view with clip-from-world matrix `clipFromWorld` (projection
// times look-at) from `eye` into `pixels`: Pixels x Pixels RGBA words, the
// bottom row first, as the GL reads them back. Its three steps:
void DrawProbeView(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3],
                   TViewScratch& scratch, uint32_t* pixels);
// The triangles the view shows, set up: the faces' in drawing order, then
// the lamps'.
void CollectTriangles(const TProbeScene& scene, const TMatrix4& clipFromWorld, const double eye[3],
                      TViewScratch& scratch);
// Which triangle each pixel shows after the depth test, and where faces
// tie for the nearest depth.
void ResolveDepth(const TProbeScene& scene, TViewScratch& scratch);
// The colour of every pixel.
void ShadePixels(const TProbeScene& scene, TViewScratch& scratch, uint32_t* pixels);
// Adds the pixels the view's depth test looked at and those it gave a
// triangle to `work` (after ResolveDepth).
void CountPixelWork(const TProbeScene& scene, const TViewScratch& scratch, TViewWork& work);

// What face triangle `drawn` gives pixel (px, py): its surface texel
// (surface true) or the lightmap texel the lightmap pass multiplies in. The
// scalar form of the shading; the vector code (raster/pixel_kernels.h)
// gives the same bytes.
uint32_t FaceTexel(const TProbeScene& scene, const TViewScratch::TDrawnTriangle& drawn, int px, int py,
                   bool surface);
