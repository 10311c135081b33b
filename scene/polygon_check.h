// Whether a polygon of a room file can be drawn and lit as the program draws
// and lights it: flat, convex, turning one way round once, with no edge of
// no length. Quads take their facing from corners 0, 1, 2, as the program
// takes their normal; a lamp may run either way round.
#pragma once

#include "math/vector.h"

#include <string>
#include <vector>

// Tolerances, relative to a polygon's size (its longest corner-to-corner
// distance): how far a corner may lie off the plane, how short an edge may be
// before it counts as none, how far from straight a corner must turn.
constexpr double FlatTolerance = 1e-4;
constexpr double EdgeTolerance = 1e-6;
constexpr double TurnTolerance = 1e-6;

// What is wrong with the polygon, and what would be right, naming corners
// from 1 ("this quad is not convex at corner 3: ..."); empty when nothing is.
std::string PolygonProblem(const std::vector<TVector3>& corners, bool isQuad);
