// Which shapes of the room each probe view of a batch can show, worked out
// on the CPU so that the batched GL path draws a shape only for the views that may
// see it. No OpenGL: tests call it with matrices of their own.
#pragma once

#include "scene/room.h"

#include <cstdint>
#include <vector>

// One thing the batched GL path draws: a quad of the room, or a lamp (a lamp of
// four corners as one quad, any other as the triangles of a fan).
struct TShape {
    TVector3 Corners[4];
    int CornerCount = 4;  // 4: a quad; 3: a triangle
    // Room quads are seen from the side their normal points to only; lamps
    // from both sides.
    bool OneSided = false;
    TVector3 Normal;
    int Lamp = -1;  // the room's lamp it belongs to; -1 for a quad of the room
};

// The room's quads in order, then its lamps where the lamp side puts them.
std::vector<TShape> RoomShapes(const TRoom& room);

// How a shape shows in one view. NotShown, by a clear margin: it faces away
// from the eye, or all its corners lie beyond one side of the view's
// frustum; the GL would cull or clip it whole. A shape near any of these
// limits counts as shown, and the GL decides. Clipped: some corner lies
// beyond a side or the near plane, so the GL clips the shape (and splits a
// quad (0,1,3)(1,2,3), where it splits a whole one (0,1,2)(0,2,3)).
enum class TShapeInView { NotShown, Whole, Clipped };

// `viewProjection`: column-major clip-from-world matrix of the view; `eye`:
// the camera's position in world units.
TShapeInView ClassifyShape(const TShape& shape, const float viewProjection[16], const double eye[3]);

// Per shape, the views of a batch that may see it, one list after another:
// entries view * 2, + 1 where the shape is clipped in that view. Shape s owns
// Entries[Begin[s] .. Begin[s + 1]).
struct TViewLists {
    std::vector<int32_t> Entries;
    std::vector<int> Begin;
};

// `matrices`: 16 floats a view; `eyes`: 3 doubles a view.
void BuildViewLists(const std::vector<TShape>& shapes, const float* matrices, const double* eyes, int views,
                    TViewLists& lists);

// Column-major 4 x 4 product a * b in single precision, summed left to right
// as the GL implementation forms its model-view-projection product.
void MultiplyMatrices(const float a[16], const float b[16], float product[16]);

// The clip coordinates of a corner (world units) in a view, in single
// precision, as the GL's vertex pipeline applies the view's column-major
// clip-from-world matrix: column 0 times x plus column 1 times y, plus
// column 2 times z, plus column 3.
void TransformCorner(const float viewProjection[16], const TVector3& corner, float clip[4]);
