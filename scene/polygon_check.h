// Whether a polygon of a room file can be drawn and lit as the program draws
// and lights it: flat, convex, turning one way round once, with no edge of
// no length. Quads take their facing from corners 0, 1, 2, as the program
// takes their normal; a lamp may run either way round.
#pragma once

#include "math/vector.h"
#include "scene/point_math.h"

#include <string>
#include <vector>

// Tolerances, relative to a polygon's size (its longest corner-to-corner
// distance): how far a corner may lie off the plane, how short an edge may be
// before it counts as none, how far from straight a corner must turn.
// A quad whose corners lie within FlatTolerance of its size (0.1 mm on a
// 1 m wall; float rounding allowed besides) off the plane of its corners 1,
// 2 and 3 counts as flat and stays a quad; one further off is split into
// triangles (scene/face_split.h), as a lamp further off is refused.
constexpr double FlatTolerance = 1e-4;
constexpr double EdgeTolerance = 1e-6;
constexpr double TurnTolerance = 1e-6;

// What is wrong with the polygon, and what would be right, naming corners
// from 1 ("this quad is not convex at corner 3: ..."); empty when nothing is.
std::string PolygonProblem(const std::vector<TVector3>& corners, bool isQuad);

// The longest corner-to-corner distance.
double LongestSpan(const std::vector<TPoint>& corners);
// What is wrong when the program's single-precision normal of corners a, b,
// c (PlaneNormal, which it draws and lights the face by) does not point along
// `unit`, the face's own in double precision: too small a room rounds it to
// zero, too large a one overflows it. "this KIND (SPAN units across) is too
// small ..."; empty when nothing is.
std::string SinglePrecisionProblem(const TVector3& a, const TVector3& b, const TVector3& c, TPoint unit, double span,
                                   const std::string& kind);
