// The first look a view takes at its faces, in vectors of faces: each face's
// corners placed as the vertex stage places them and its triangles tested
// on their snapped corners alone, as set-up tests them, so that the many
// faces of a finely split room that face away or fall between pixel
// centres go before any of them is set up. The screen drops a triangle only
// where set-up would (raster/triangle_setup.h); what it keeps is set up
// exactly as before, so a view's bytes do not depend on it.
#pragma once

#include "raster/pixel_code.h"
#include "raster/scene_face.h"
#include "raster/view_matrix.h"

#include <cstddef>
#include <cstdint>

// What the screen says of a face: nothing of it shows, or which of its
// triangles may cover a pixel centre (those of WholeQuadSplit; a triangle
// face's one triangle is the first), or that the exact path must decide.
enum : uint8_t {
    ScreenDropped = 0,
    ScreenFirstTriangle = 1,
    ScreenSecondTriangle = 2,
    // Some corner lies outside the view (clipping decides), or the view is
    // too large for the screen's 32-bit arithmetic.
    ScreenExact = 4,
};

// Views of at most this many pixels a side are screened; larger ones leave
// every face to the exact path.
constexpr int MostScreenedPixels = 64;

// The verdicts on faces[shown[0 .. count)] in the view with clip-from-world
// matrix `clipFromWorld` of `pixels` x `pixels`, one a face into `verdicts`.
void ScreenFaces(TPixelCode code, const TSceneFace* faces, const int32_t* shown, size_t count,
                 const TMatrix4& clipFromWorld, int pixels, uint8_t* verdicts);
