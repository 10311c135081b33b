// How a quad and a lamp are drawn: what every drawing of a room shares (the
// GL's room renderer and its batched probe views, the CPU rasteriser, the
// glTF export). Each of these facts shows in every light file, so they live
// here once.
#pragma once

// Texture coordinates of corners 0..3: s along corner 0 -> 1, t along 0 -> 3.
// The surface picture and the lightmap are both laid on a quad this way.
constexpr float QuadCornerS[4] = {0, 1, 1, 0};
constexpr float QuadCornerT[4] = {0, 0, 1, 1};

// The two triangles the GL makes of a quad drawn on its own: (0, 1, 2) and
// (0, 2, 3) when no corner lies outside the view; (0, 1, 3) and (1, 2, 3)
// when its clipper has to cut the quad. The two splits meet along different
// diagonals, so their pixels differ along them: a drawing that should give
// the GL's bytes splits as the GL would in that view.
constexpr int WholeQuadSplit[2][3] = {{0, 1, 2}, {0, 2, 3}};
constexpr int ClippedQuadSplit[2][3] = {{0, 1, 3}, {1, 2, 3}};

// A lamp is drawn after every quad, in its colour, seen from both sides (no
// culling): four corners as a quad, split as above; more as a convex polygon
// that the GL fans about corner 0, triangle k being (k - 1, k, 0).
constexpr int QuadLampCorners = 4;
