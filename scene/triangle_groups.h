// Triangles gathered back into the polygons they were cut from, for a room
// read as triangles (a glTF file holds nothing else): pairs into the quads
// that a modelling program, or this program's own glTF export, cut in two;
// a lamp's triangles into the flat convex polygon they cover.
#pragma once

#include "math/vector.h"
#include "scene/room_plan.h"

#include <array>
#include <vector>

// A corner of a triangle with what it carries.
struct TTriangleCorner {
    TVector3 Position;
    TTexCoord Surface;   // in the surface picture
    TTexCoord Lightmap;  // in the file's lightmap layout, where it has one
};
using TCornerTriangle = std::array<TTriangleCorner, 3>;

// A quad or a triangle of a surface: the first CornerCount corners.
struct TGatheredFace {
    int CornerCount = 3;
    std::array<TTriangleCorner, 4> Corners{};
};

// The triangles in order, with each pair of consecutive triangles (t, t+1)
// that shares an edge (its two corners alike in everything, run the other
// way) and together makes a flat convex quad (scene/polygon_check.h) made
// that quad. Its corners start at the shared edge: for t's edge p -> q, its
// third corner r and t+1's third corner s, the quad is (q, r, p, s), which
// the program draws as the two triangles (q, r, p) and (q, p, s), as they
// were. A triangle pair of a quad split (0,1,2) (0,2,3) comes back as that
// quad, corner for corner.
std::vector<TGatheredFace> GatherQuads(const std::vector<TCornerTriangle>& triangles);

using TPositionTriangle = std::array<TVector3, 3>;

// The lamps a lamp's triangles make. Triangles joined by shared edges form a
// group; a group whose outline is one flat convex polygon with the group's
// area is one lamp, that polygon: its outline followed from the first edge
// of the group's first triangle on its border, in that triangle's winding,
// corners on a straight stretch of it left out. Every triangle of any other
// group is a lamp of its own. The triangles must have an area.
std::vector<std::vector<TVector3>> LampOutlines(const std::vector<TPositionTriangle>& triangles);
