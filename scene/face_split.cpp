#include "scene/face_split.h"

#include "scene/point_math.h"
#include "scene/polygon_check.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A point of the face's plane, in units of the face's size (its longest
// corner-to-corner distance), so that the tolerances are fractions of it.
struct TFlat {
    double s = 0, t = 0;
};

TFlat operator-(TFlat a, TFlat b) { return {a.s - b.s, a.t - b.t}; }
double Cross(TFlat a, TFlat b) { return a.s * b.t - a.t * b.s; }
double Dot(TFlat a, TFlat b) { return a.s * b.s + a.t * b.t; }
double Length(TFlat a) { return std::sqrt(Dot(a, a)); }

// The first problem found ends the split.
struct TProblem {
    std::string Text;
    bool NoArea = false;
};

// The face being split, seen in its best-fit plane.
struct TFace {
    std::vector<TPoint> Corners;
    std::string Kind;  // "triangle", "quad" or "face", for messages
    double Span = 0;
    TPoint Unit;                // its normal, towards its front
    std::vector<TFlat> Flat;    // its corners in its plane, span 1

    [[noreturn]] void Fail(const std::string& problem) const { throw TProblem{problem}; }
    [[noreturn]] void FailNoArea(const std::string& problem) const { throw TProblem{problem, true}; }
    size_t Count() const { return Corners.size(); }
    size_t Next(size_t k) const { return (k + 1) % Count(); }
    size_t Previous(size_t k) const { return (k + Count() - 1) % Count(); }
};

std::string CornerName(size_t k) { return "corner " + std::to_string(k + 1); }

std::string KindOf(size_t corners)
{
    return corners == 3 ? "triangle" : corners == 4 ? "quad" : "face";
}

// The normal of the polygon's best-fit plane, as long as twice its area
// (Newell's sum): it points to the side from which the outline as a whole
// runs counter-clockwise, whatever its dents.
TPoint AreaNormal(const std::vector<TPoint>& corners)
{
    TPoint normal;
    for (size_t k = 1; k + 1 < corners.size(); ++k)
        normal = normal + Cross(corners[k] - corners[0], corners[k + 1] - corners[0]);
    return normal;
}

// Two directions across the plane of `unit`, s along the first edge that
// leaves the plane's normal (the first edge, in a face that has a length).
void PlaneAxes(const std::vector<TPoint>& corners, TPoint unit, TPoint& s, TPoint& t)
{
    for (size_t k = 0; k < corners.size(); ++k) {
        TPoint edge = corners[(k + 1) % corners.size()] - corners[k];
        edge = edge - Scaled(unit, Dot(edge, unit));
        if (Length(edge) > 0) {
            s = Scaled(edge, 1 / Length(edge));
            t = Cross(unit, s);
            return;
        }
    }
}

void CheckEdges(const TFace& face)
{
    for (size_t k = 0; k < face.Count(); ++k)
        if (Length(face.Corners[face.Next(k)] - face.Corners[k]) <= EdgeTolerance * face.Span)
            face.FailNoArea(CornerName(k) + " and " + CornerName(face.Next(k)) + " of this " + face.Kind +
                            " are at one place: every edge needs a length");
}

// Where an outline turns straight back at a corner, its two edges lie on
// one another.
void CheckNoFoldBack(const TFace& face)
{
    for (size_t k = 0; k < face.Count(); ++k) {
        const TFlat in = face.Flat[k] - face.Flat[face.Previous(k)];
        const TFlat out = face.Flat[face.Next(k)] - face.Flat[k];
        if (std::abs(Cross(in, out)) <= TurnTolerance * Length(in) * Length(out) && Dot(in, out) < 0)
            face.Fail("this " + face.Kind + " folds back on itself at " + CornerName(k) +
                      ": its outline must run round the face once without turning back");
    }
}

// Whether point p lies within the tolerance of segment a-b.
bool Touches(TFlat a, TFlat b, TFlat p)
{
    const TFlat along = b - a;
    const double length = Length(along);
    if (std::abs(Cross(along, p - a)) > EdgeTolerance * length)
        return false;
    const double at = Dot(p - a, along) / (length * length);
    return at >= -EdgeTolerance && at <= 1 + EdgeTolerance;
}

// Which side of the line a-b point p lies on: +1 left, -1 right, 0 on it.
int Side(TFlat a, TFlat b, TFlat p)
{
    const double cross = Cross(b - a, p - a);
    const double tolerance = EdgeTolerance * Length(b - a);
    return cross > tolerance ? 1 : cross < -tolerance ? -1 : 0;
}

bool SegmentsMeet(TFlat a, TFlat b, TFlat c, TFlat d)
{
    const int c1 = Side(a, b, c), c2 = Side(a, b, d), c3 = Side(c, d, a), c4 = Side(c, d, b);
    if (c1 * c2 < 0 && c3 * c4 < 0)
        return true;
    return Touches(a, b, c) || Touches(a, b, d) || Touches(c, d, a) || Touches(c, d, b);
}

// No two edges that do not share a corner may meet.
void CheckNoCrossing(const TFace& face)
{
    const size_t n = face.Count();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;  // the last edge shares corner 1 with the first
            if (SegmentsMeet(face.Flat[i], face.Flat[i + 1], face.Flat[j], face.Flat[face.Next(j)]))
                face.Fail("this " + face.Kind + " folds over itself: its edge from " + CornerName(i) + " to " +
                          CornerName(i + 1) + " meets its edge from " + CornerName(j) + " to " +
                          CornerName(face.Next(j)) + "; its outline must run round the face once");
        }
}

// The turn at b on the way from a to c: above TurnTolerance a corner that
// an ear may be cut at, about 0 straight on, below it a dent.
double Turn(TFlat a, TFlat b, TFlat c)
{
    const TFlat in = b - a, out = c - b;
    return Cross(in, out) / (Length(in) * Length(out));
}

// Point p inside triangle a, b, c (counter-clockwise) or on its border.
bool InTriangle(TFlat a, TFlat b, TFlat c, TFlat p)
{
    return Side(a, b, p) >= 0 && Side(b, c, p) >= 0 && Side(c, a, p) >= 0;
}

// Ear clipping over the corners still to cut (`ring`, in outline order):
// an ear is a corner that turns left and whose triangle with its two
// neighbours holds no other corner of the ring; it is cut off, and the
// search goes on from where it was.
class TEarClipper {
public:
    explicit TEarClipper(const TFace& face) : Face(face)
    {
        for (size_t k = 0; k < face.Count(); ++k)
            Ring.push_back(k);
    }

    std::vector<std::array<int, 3>> Cut()
    {
        size_t at = 1;
        while (Ring.size() > 3) {
            std::optional<size_t> ear = FindEar(at);
            if (!ear)
                ear = FindStraight();
            if (!ear)
                Face.Fail("this " + Face.Kind + " cannot be cut into triangles: it folds over itself; draw its "
                          "outline once round, without crossing");
            if (IsEar(*ear))
                Keep(*ear);
            Ring.erase(Ring.begin() + static_cast<std::ptrdiff_t>(*ear));
            at = std::min<size_t>(std::max<size_t>(*ear, 1), Ring.size() - 1);
        }
        if (Turn(At(0), At(1), At(2)) > TurnTolerance)
            Keep(1);
        return Triangles;
    }

private:
    TFlat At(size_t position) const { return Face.Flat[Ring[position % Ring.size()]]; }

    bool IsEar(size_t position) const
    {
        const size_t n = Ring.size();
        const size_t before = (position + n - 1) % n, after = (position + 1) % n;
        const TFlat a = At(before), b = At(position), c = At(after);
        if (Turn(a, b, c) <= TurnTolerance)
            return false;
        for (size_t other = 0; other < n; ++other)
            if (other != before && other != position && other != after && InTriangle(a, b, c, At(other)))
                return false;
        return true;
    }

    // The first ear from `at` on, round the ring once.
    std::optional<size_t> FindEar(size_t at) const
    {
        for (size_t step = 0; step < Ring.size(); ++step)
            if (IsEar((at + step) % Ring.size()))
                return (at + step) % Ring.size();
        return std::nullopt;
    }

    // With no ear left, a corner on the straight line between its
    // neighbours is dropped: it bounds no area of its own.
    std::optional<size_t> FindStraight() const
    {
        for (size_t position = 0; position < Ring.size(); ++position) {
            const size_t n = Ring.size();
            const TFlat a = At(position + n - 1), b = At(position), c = At(position + 1);
            if (std::abs(Turn(a, b, c)) <= TurnTolerance && Dot(b - a, c - b) > 0)
                return position;
        }
        return std::nullopt;
    }

    void Keep(size_t position)
    {
        const size_t n = Ring.size();
        Triangles.push_back({static_cast<int>(Ring[(position + n - 1) % n]), static_cast<int>(Ring[position]),
                             static_cast<int>(Ring[(position + 1) % n])});
    }

    const TFace& Face;
    std::vector<size_t> Ring;
    std::vector<std::array<int, 3>> Triangles;
};

// Each triangle must face as the face does and keep its facing in the
// program's single precision.
void CheckTriangles(const TFace& face, const std::vector<std::array<int, 3>>& triangles)
{
    for (const auto& triangle : triangles) {
        const TPoint a = face.Corners[triangle[0]], b = face.Corners[triangle[1]], c = face.Corners[triangle[2]];
        const TPoint normal = Cross(b - a, c - a);
        if (!(Dot(normal, face.Unit) > 0))
            face.Fail("this " + face.Kind + " folds over itself: the triangle of its corners " +
                      std::to_string(triangle[0] + 1) + ", " + std::to_string(triangle[1] + 1) + " and " +
                      std::to_string(triangle[2] + 1) + " faces the other way; move its corners nearer one plane");
        const std::string problem = SinglePrecisionProblem(ToVector(a), ToVector(b), ToVector(c),
                                                           Scaled(normal, 1 / Length(normal)), face.Span, face.Kind);
        if (!problem.empty())
            face.Fail(problem);
    }
}

// Whether every corner lies within the tolerance of the line from the first
// corner to the one farthest from it.
bool OnOneLine(const std::vector<TPoint>& corners, double span)
{
    TPoint far = corners[0];
    for (const TPoint& c : corners)
        if (Length(c - corners[0]) > Length(far - corners[0]))
            far = c;
    const TPoint along = Scaled(far - corners[0], 1 / Length(far - corners[0]));
    for (const TPoint& c : corners)
        if (Length(Cross(c - corners[0], along)) > EdgeTolerance * span)
            return false;
    return true;
}

TFace SeenInItsPlane(const std::vector<TVector3>& corners)
{
    TFace face;
    for (const TVector3& c : corners)
        face.Corners.push_back(ToPoint(c));
    face.Kind = KindOf(corners.size());
    face.Span = LongestSpan(face.Corners);
    if (!(face.Span > 0) || !std::isfinite(face.Span))
        face.FailNoArea("all corners of this " + face.Kind + " are at one place: give it an area");
    CheckEdges(face);
    const TPoint normal = AreaNormal(face.Corners);
    if (!(Length(normal) > TurnTolerance * face.Span * face.Span)) {
        if (OnOneLine(face.Corners, face.Span))
            face.FailNoArea("the corners of this " + face.Kind + " lie on one line: give it an area");
        face.Fail("this " + face.Kind + " folds over itself: its outline winds round as far one way as the other, "
                  "as in a figure 8; its outline must run round the face once");
    }
    face.Unit = Scaled(normal, 1 / Length(normal));
    TPoint s, t;
    PlaneAxes(face.Corners, face.Unit, s, t);
    for (const TPoint& corner : face.Corners) {
        const TPoint offset = Scaled(corner - face.Corners[0], 1 / face.Span);
        face.Flat.push_back({Dot(offset, s), Dot(offset, t)});
    }
    return face;
}

}  // namespace

TFaceSplit SplitFace(const std::vector<TVector3>& corners)
{
    TFaceSplit split;
    if (corners.size() == 4 && PolygonProblem(corners, true).empty()) {
        split.IsQuad = true;
        return split;
    }
    try {
        const TFace face = SeenInItsPlane(corners);
        CheckNoFoldBack(face);
        CheckNoCrossing(face);
        split.Triangles = TEarClipper(face).Cut();
        CheckTriangles(face, split.Triangles);
    } catch (const TProblem& problem) {
        split = TFaceSplit();
        split.Problem = problem.Text;
        split.NoArea = problem.NoArea;
    }
    return split;
}

std::vector<TTexCoord> PlaneBoxCoords(const std::vector<TVector3>& corners)
{
    TFace face;
    try {
        face = SeenInItsPlane(corners);
    } catch (const TProblem&) {
        return std::vector<TTexCoord>(corners.size());  // a face SplitFace refuses: no box to span
    }
    double lowS = 0, highS = 0, lowT = 0, highT = 0;
    for (const TFlat& p : face.Flat) {
        lowS = std::min(lowS, p.s), highS = std::max(highS, p.s);
        lowT = std::min(lowT, p.t), highT = std::max(highT, p.t);
    }
    std::vector<TTexCoord> coords;
    for (const TFlat& p : face.Flat)
        coords.push_back({static_cast<float>((p.s - lowS) / (highS - lowS)),
                          static_cast<float>((p.t - lowT) / (highT - lowT))});
    return coords;
}
