// The set-up of a view's faces in vectors of faces: each face's corners
// placed as the vertex stage places them, and the triangles of a face that
// lies wholly inside the view set up as SetUpTriangle
// (raster/triangle_setup.h) sets them up, to the bit, several faces at a
// time. The many faces of a finely split room that face away or fall
// between pixel centres go here at little cost. A face reaching outside
// the view across one plane of it (the most common way: along the view's
// edges) is clipped in vectors too, as ClipTriangle clips it; one reaching
// across several is left to the one-at-a-time clipping and set-up.
#pragma once

#include "raster/pixel_code.h"
#include "raster/scene_face.h"
#include "raster/triangle_setup.h"
#include "raster/view_matrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What became of a whole face: nothing of it shows, or which of its
// triangles were set up (those of WholeQuadSplit; a triangle face's one
// triangle is the first), or that the one-at-a-time clipping must decide.
enum : uint8_t {
    FaceDropped = 0,
    FaceFirstTriangle = 1,
    FaceSecondTriangle = 2,
    // Some corner lies outside the view across more than one plane (or is
    // not a finite number), or the view is too large for the 32-bit
    // arithmetic of the vectors.
    FaceClipped = 4,
};

// Views of at most this many pixels a side have their whole faces set up
// in vectors; larger ones leave every face to the one-at-a-time path.
constexpr int MostVectorSetUpPixels = 64;

// The scene's faces as the vectors read them: each value of each corner
// in an array of its own, face after face (a triangle's fourth corner its
// third again, so that a face's corners are the same whatever its kind),
// padded to whole words of the faces' bits.
struct TFaceLanes {
    size_t Count = 0;
    std::vector<float> X[4], Y[4], Z[4];
    std::vector<float> S[4], T[4], LightS[4], LightT[4];
    std::vector<int32_t> IsTriangle;  // -1 for a triangle, 0 for a quad
    // Some face lays its lightmap by coordinates of its own: the set-up
    // works out the lightmap's planes (otherwise, as the one-at-a-time
    // set-up does for such faces, it leaves them be).
    bool AnyOwnLightCoordinates = false;
};
TFaceLanes LayFacesInLanes(const std::vector<TSceneFace>& faces);

// Where the vector set-up hands the shown faces that may draw, one after
// another in the faces' order. A whole face: its verdict (which triangles
// were kept), then a slot for each triangle of it that was kept, in
// WholeQuadSplit's order, which the set-up fills. A face for the
// one-at-a-time clipping: its verdict FaceClipped alone. A face clipped in
// the vectors: places in the drawing order for the triangles clipping may
// leave of it (at most four: the fans of ClippedQuadSplit's two triangles,
// in that order), each drawing nothing until the set-up fills it, which it
// does a few faces later, once it has enough such faces to fill its
// vectors. A dropped face is not told of (most faces of a large room are).
class TFaceSetUpSink {
public:
    virtual ~TFaceSetUpSink() = default;
    virtual void Face(size_t face, uint8_t verdict) = 0;
    virtual TRasterTriangle& KeptTriangle() = 0;
    // `count` places for face `face`'s clipped triangles; returns the first.
    virtual size_t TakePlaces(size_t face, int count) = 0;
    // The triangle of place `place`, which shows: the set-up fills it.
    virtual TRasterTriangle& FillPlace(size_t place) = 0;
};

// Sets up the faces among those whose bits `shown` holds (bit i of word
// i / 64: face i) in the view with clip-from-world matrix `clipFromWorld`
// of `pixels` x `pixels`, whole or clipped by one plane, telling `sink` of
// every shown face that may draw. Their lightmap planes, where
// `faces.AnyOwnLightCoordinates`, are those of the faces' own lightmap
// coordinates.
void SetUpFaces(TPixelCode code, const TFaceLanes& faces, const std::vector<uint64_t>& shown,
                const TMatrix4& clipFromWorld, int pixels, TFaceSetUpSink& sink);
