/*
 * Checks one quad or lamp of a room file for the faults that would stop it being drawn and lit,
 * and reports the first one in words that name corners from 1. PolygonProblem copies the corners
 * to double precision and runs CheckShape, whose steps throw a TProblem at the first fault; the
 * catch turns that into the returned text, and a polygon that passes gives an empty string.
 * CheckShape's order matters: a nonzero span and nonzero edges come first, so later divisions by
 * lengths never divide by zero, then the normal, which the flatness and convexity checks measure
 * against.
 */
#include "scene/polygon_check.h"

#include "scene/point_math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

namespace {

// What rounding a coordinate to float may move it by, relative to the
// largest coordinate of the polygon.
constexpr double FloatRounding = 8 * std::numeric_limits<float>::epsilon();

// Three significant digits: 0.000123456 prints as "0.000123", 12345 as "1.23e+04".
std::string Number(double value)
{
    std::ostringstream out;
    out.precision(3);
    out << value;
    return out.str();
}

// The first problem found ends the check.
struct TProblem {
    std::string Text;
};

// One quad or lamp to check.
struct TShapeCheck {
    const std::vector<TPoint>& Corners;
    bool IsQuad;

    // Unwinds straight to PolygonProblem's catch, so no later check runs.
    [[noreturn]] void Fail(const std::string& problem) const { throw TProblem{problem}; }
    std::string Kind() const { return IsQuad ? "quad" : "lamp"; }
    std::string CornerName(size_t k) const { return "corner " + std::to_string(k + 1); }
    // Wraps the index, so At(count) is corner 0 and the closing edge needs no special case.
    const TPoint& At(size_t k) const { return Corners[k % Corners.size()]; }
};

// Scales FloatRounding, since rounding to float moves a coordinate in proportion to its magnitude.
double LargestCoordinate(const std::vector<TPoint>& corners)
{
    double largest = 0;
    for (const TPoint& p : corners)
        largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    return largest;
}

void CheckEdges(const TShapeCheck& shape, double span)
{
    // Includes the closing edge: for four corners, k = 3 compares corner 3 with corner 0, named
    // "corner 4 and corner 1".
    for (size_t k = 0; k < shape.Corners.size(); ++k)
        if (Length(shape.At(k + 1) - shape.At(k)) <= EdgeTolerance * span)
            shape.Fail(shape.CornerName(k) + " and " + shape.CornerName((k + 1) % shape.Corners.size()) + " of this " +
                       shape.Kind() + " are at one place: every edge needs a length");
}

// A quad faces where corners 0, 1, 2 turn counter-clockwise.
TPoint QuadNormal(const TShapeCheck& shape)
{
    TPoint a = shape.At(1) - shape.At(0), b = shape.At(2) - shape.At(0);
    TPoint normal = Cross(a, b);
    // |a x b| = |a||b| sin(angle), so this fails when the sine is at most 1e-6; the negated
    // comparison also fails on NaN.
    if (!(Length(normal) > TurnTolerance * Length(a) * Length(b)))
        shape.Fail(
            "corners 1, 2 and 3 of this quad lie on one line: they give the quad its plane and facing, so "
            "corner 2 must stand off the line from corner 1 to corner 3");
    return normal;
}

// A lamp's plane, whichever way round it runs (Newell's sum).
TPoint LampNormal(const TShapeCheck& shape, double span)
{
    TPoint normal{0, 0, 0};
    // Sums fan triangles from corner 0; the length is twice the area, and the direction follows
    // the winding, so a lamp wound either way gets positive turns in CheckConvex.
    for (size_t k = 1; k + 1 < shape.Corners.size(); ++k) {
        TPoint turn = Cross(shape.At(k) - shape.At(0), shape.At(k + 1) - shape.At(0));
        normal = {normal.x + turn.x, normal.y + turn.y, normal.z + turn.z};
    }
    if (!(Length(normal) > TurnTolerance * span * span))
        shape.Fail("this lamp has no area: its corners lie on one line");
    return normal;
}

void CheckFlat(const TShapeCheck& shape, TPoint unit, double span)
{
    // Example: span 1, largest coordinate 10 gives 1e-4 + 8 x 1.19e-7 x 10, about 1.1e-4. A quad's
    // corners 0 to 2 define the normal, so in practice only corner 3 can fail.
    double allowed = FlatTolerance * span + FloatRounding * LargestCoordinate(shape.Corners);
    for (size_t k = 0; k < shape.Corners.size(); ++k) {
        double off = std::abs(Dot(unit, shape.At(k) - shape.At(0)));
        if (off > allowed)
            shape.Fail("this " + shape.Kind() + " is not flat: " + shape.CornerName(k) + " lies " + Number(off) +
                       " units off the plane of " + (shape.IsQuad ? "corners 1, 2 and 3" : "its corners") +
                       " (at most " + Number(allowed) + " for its size): move its corners into one plane");
    }
}

void CheckConvex(const TShapeCheck& shape, TPoint unit)
{
    const std::string rule =
        ": the corners of a " + shape.Kind() + " must turn the same way all round, as the outline of a convex polygon";
    double turning = 0;
    size_t count = shape.Corners.size();
    for (size_t k = 0; k < count; ++k) {
        // Adding count - 1 reaches the previous corner without unsigned underflow at k = 0.
        TPoint in = shape.At(k) - shape.At(k + count - 1);
        TPoint out = shape.At(k + 1) - shape.At(k);
        // Never zero: CheckEdges has already refused any edge of no length.
        double lengths = Length(in) * Length(out);
        double sine = Dot(unit, Cross(in, out)) / lengths;
        // A corner straight on the line gets its own message; one that doubles back (dot below 0)
        // falls through to the not-convex one.
        if (std::abs(sine) <= TurnTolerance && Dot(in, out) > 0)
            shape.Fail(shape.CornerName(k) + " of this " + shape.Kind() + " lies on the line from " +
                       shape.CornerName((k + count - 1) % count) + " to " + shape.CornerName((k + 1) % count) +
                       (shape.IsQuad ? ": a quad needs four corners that turn; move it off that line"
                                     : ": it adds nothing to the lamp's outline; remove it, or move it off that line"));
        if (!(sine > TurnTolerance))
            shape.Fail("this " + shape.Kind() + " is not convex at " + shape.CornerName(k) + rule);
        // Sums exterior angles: a square turns pi/2 four times, 2 pi in all; a polygon winding
        // twice reaches 4 pi, and 3 pi lies between.
        turning += std::atan2(sine, Dot(in, out) / lengths);
    }
    if (turning > 3 * std::numbers::pi)
        shape.Fail("this " + shape.Kind() + " winds round more than once" + rule);
}

void CheckSinglePrecisionNormal(const TShapeCheck& shape, TPoint unit)
{
    // Rebuilds the normal from float-rounded corners 0, 1, 2 and checks that it agrees with the
    // double-precision one.
    const std::string problem = SinglePrecisionProblem(ToVector(shape.At(0)), ToVector(shape.At(1)),
                                                       ToVector(shape.At(2)), unit, LongestSpan(shape.Corners), "quad");
    if (!problem.empty())
        shape.Fail(problem);
}

void CheckShape(const TShapeCheck& shape)
{
    double span = LongestSpan(shape.Corners);
    // The negated test also refuses a NaN span.
    if (!(span > 0) || !std::isfinite(span))
        shape.Fail("all corners of this " + shape.Kind() + " are at one place: give it an area");
    CheckEdges(shape, span);
    TPoint normal = shape.IsQuad ? QuadNormal(shape) : LampNormal(shape, span);
    // Length is nonzero here: both normal functions fail on a near-zero one.
    TPoint unit = Scaled(normal, 1 / Length(normal));
    if (shape.IsQuad)
        CheckSinglePrecisionNormal(shape, unit);
    CheckFlat(shape, unit, span);
    CheckConvex(shape, unit);
}

}  // namespace

double LongestSpan(const std::vector<TPoint>& corners)
{
    // Compares every pair of corners; with fewer than two corners the result is 0.
    double span = 0;
    for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size(); ++j)
            span = std::max(span, Length(corners[j] - corners[i]));
    return span;
}

// The program computes a face's normal in single precision (PlaneNormal).
// In a room of about 1e-20 units or less its cross product rounds to zero,
// and in one of about 1e19 or more it overflows: such a face has no facing.
std::string SinglePrecisionProblem(const TVector3& a, const TVector3& b, const TVector3& c, TPoint unit, double span,
                                   const std::string& kind)
{
    const TVector3 normal = PlaneNormal(a, b, c);
    const float length = VectorLength(normal);
    // Near zero the cross product keeps few bits and points astray.
    if (std::abs(length - 1) < 1e-3f && Dot(unit, ToPoint(normal)) > 1 - 1e-4)
        return {};
    const std::string size = Number(span);
    // A finite but wrong normal means underflow; anything else means overflow.
    if (std::isfinite(length))
        return "this " + kind + " (" + size + " units across) is too small for the program's single-precision "
               "arithmetic: its normal comes out as zero or askew; draw the room in larger units (metres, for example)";
    return "this " + kind + " (" + size + " units across) is too large for the program's single-precision arithmetic: "
           "its normal is not a finite number; draw the room in smaller units (metres, for example)";
}

std::string PolygonProblem(const std::vector<TVector3>& corners, bool isQuad)
{
    std::vector<TPoint> points;
    for (const TVector3& c : corners)
        points.push_back({c.x, c.y, c.z});
    try {
        // The check holds a reference to points, which outlives the call.
        CheckShape(TShapeCheck{points, isQuad});
    } catch (const TProblem& problem) {
        return problem.Text;
    }
    return {};
}
