// How a face of a room file is drawn: a flat convex quad as it stands (as
// every room of quads always was), any other face of 3 or more corners as
// triangles, cut by ear clipping in the face's best-fit plane. So a triangle
// stays itself, a polygon (concave or not) becomes a fan or its ears, and a
// quad a little off flat (beyond FlatTolerance, scene/polygon_check.h)
// becomes two triangles that meet along the diagonal from its corner 1.
//
//   corners 1..n, counter-clockwise seen from the front:
//
//        4 ------ 3          a convex face is cut as a fan from its first
//        |     /  |          corner: (1,2,3) (1,3,4) ...; a concave one
//        |  /     |          at its first ear from corner 2 on, again and
//        1 ------ 2          again, so the cut depends only on the corners
//
// A face is refused when its corners lie on one line, when an edge has no
// length, or when it folds over itself (two edges cross or touch, or the
// outline turns back on itself at a corner); a corner on the straight line
// between its neighbours is kept, a corner of the triangles around it.
#pragma once

#include "math/vector.h"
#include "scene/room_plan.h"

#include <array>
#include <string>
#include <vector>

struct TFaceSplit {
    // Why the face cannot be drawn, naming its corners from 1 ("this face
    // folds over itself: ..."); empty when it can.
    std::string Problem;
    // The problem is that the face has no area: its corners lie on a line
    // or at one place (a reader of triangles may leave such a face out).
    bool NoArea = false;
    // Kept whole: a flat convex quad, its corners as given.
    bool IsQuad = false;
    // Otherwise its triangles, as indices into its corners, each
    // counter-clockwise seen from the face's front: the side from which its
    // outline as a whole runs counter-clockwise.
    std::vector<std::array<int, 3>> Triangles;
};

TFaceSplit SplitFace(const std::vector<TVector3>& corners);

// Where a face's corners lie in its picture when the file gives them no
// texture coordinates and the face is not kept as a quad: the picture spans
// the face's box in its plane once, s along its first edge (corner 1 towards
// corner 2), t a quarter turn counter-clockwise from s seen from the front.
// The face must be one SplitFace draws.
std::vector<TTexCoord> PlaneBoxCoords(const std::vector<TVector3>& corners);
