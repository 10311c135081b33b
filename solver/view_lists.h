// Which shapes of the room each probe view of a batch can show, worked out
// on the CPU so that the batched GL path draws a shape only for the views that may
// see it. No OpenGL: tests call it with matrices of their own.
#pragma once

#include "raster/face_culling.h"
#include "raster/probe_view.h"
#include "raster/view_matrix.h"

#include <cstdint>
#include <vector>

// One thing the batched GL path draws: a face of the room (a quad or a
// triangle), or a lamp (a lamp of four corners as one quad, any other as the
// triangles the GL fans it into).
struct TShape {
    TVector3 Corners[4];
    int CornerCount = 4;  // 4: a quad; 3: a triangle
    // A face's: where its corners lie in its surface picture and in its
    // lightmap, and the scene's textures of both (raster/probe_view.h).
    float SurfaceS[4] = {}, SurfaceT[4] = {};
    float LightS[4] = {}, LightT[4] = {};
    int Surface = -1, Lightmap = -1;
    // Faces are seen from the side their normal points to only; lamps from
    // both sides.
    bool OneSided = false;
    TVector3 Normal;
    int Lamp = -1;  // the scene's lamp it belongs to; -1 for a face
};

// The scene's faces in order, then its lamps.
std::vector<TShape> SceneShapes(const TProbeScene& scene);

// How a shape shows in one view. NotShown, by a clear margin (the culling
// margins of raster/face_culling.h): it faces away from the eye, or all its
// corners lie beyond one plane of the view's frustum; the GL would cull or
// clip it whole. A shape near any of these limits counts as shown, and the
// GL decides. Clipped: some corner lies beyond a side or the near plane, so
// the GL clips the shape (and splits a quad as ClippedQuadSplit, where it
// splits a whole one as WholeQuadSplit).
enum class TShapeInView { NotShown, Whole, Clipped };

// `clipFromWorld`: the view's matrix, whose frustum is `view`.
TShapeInView ClassifyShape(const TShape& shape, const TMatrix4& clipFromWorld, const TViewFrustum& view);

// Per shape, the views of a batch that may see it, one list after another:
// entries view * 2, + 1 where the shape is clipped in that view. Shape s owns
// Entries[Begin[s] .. Begin[s + 1]).
struct TViewLists {
    std::vector<int32_t> Entries;
    std::vector<int> Begin;
};

// `matrices`: the clip-from-world matrix of each view; `eyes`: 3 doubles a
// view; `scale`: the room's.
void BuildViewLists(const std::vector<TShape>& shapes, const TMatrix4* matrices, const double* eyes, int views,
                    float scale, TViewLists& lists);
