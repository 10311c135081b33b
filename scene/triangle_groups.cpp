#include "scene/triangle_groups.h"

#include "scene/point_math.h"
#include "scene/polygon_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace {

bool SamePosition(const TVector3& a, const TVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool SameCorner(const TTriangleCorner& a, const TTriangleCorner& b)
{
    return SamePosition(a.Position, b.Position) && a.Surface == b.Surface && a.Lightmap == b.Lightmap;
}

// The quad of two triangles that share an edge run the other way, as
// GatherQuads describes it; none where they share no such edge.
std::optional<TGatheredFace> QuadOf(const TCornerTriangle& t, const TCornerTriangle& u)
{
    for (int e = 0; e < 3; ++e) {
        const TTriangleCorner& p = t[e];
        const TTriangleCorner& q = t[(e + 1) % 3];
        const TTriangleCorner& r = t[(e + 2) % 3];
        for (int f = 0; f < 3; ++f)
            if (SameCorner(u[f], q) && SameCorner(u[(f + 1) % 3], p))
                return TGatheredFace{4, {q, r, p, u[(f + 2) % 3]}};
    }
    return std::nullopt;
}

bool IsFlatConvexQuad(const TGatheredFace& face)
{
    std::vector<TVector3> corners;
    for (const TTriangleCorner& c : face.Corners)
        corners.push_back(c.Position);
    return PolygonProblem(corners, true).empty();
}

// Positions as map keys: triangles join where their corners are alike.
using TKey = std::tuple<float, float, float>;
TKey KeyOf(const TVector3& v) { return {v.x, v.y, v.z}; }

// Groups of triangles joined by shared edges (either way round), each in
// triangle order, the groups in the order of their first triangles.
std::vector<std::vector<size_t>> JoinedGroups(const std::vector<TPositionTriangle>& triangles)
{
    std::vector<size_t> parent(triangles.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::pair<TKey, TKey>, size_t> firstWithEdge;
    for (size_t i = 0; i < triangles.size(); ++i)
        for (int e = 0; e < 3; ++e) {
            TKey a = KeyOf(triangles[i][e]), b = KeyOf(triangles[i][(e + 1) % 3]);
            auto [known, added] = firstWithEdge.emplace(std::minmax(a, b), i);
            if (!added) {
                const size_t r = root(known->second), s = root(i);
                parent[std::max(r, s)] = std::min(r, s);
            }
        }
    std::map<size_t, size_t> groupOfRoot;
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < triangles.size(); ++i) {
        auto [group, added] = groupOfRoot.emplace(root(i), groups.size());
        if (added)
            groups.emplace_back();
        groups[group->second].push_back(i);
    }
    return groups;
}

double TwiceArea(const std::vector<TVector3>& corners)
{
    TPoint sum;
    for (size_t k = 1; k + 1 < corners.size(); ++k)
        sum = sum + Cross(ToPoint(corners[k]) - ToPoint(corners[0]), ToPoint(corners[k + 1]) - ToPoint(corners[0]));
    return Length(sum);
}

// Without corners where the outline runs straight on.
std::vector<TVector3> WithoutStraightCorners(const std::vector<TVector3>& outline)
{
    std::vector<TVector3> kept;
    const size_t n = outline.size();
    for (size_t k = 0; k < n; ++k) {
        const TPoint in = ToPoint(outline[k]) - ToPoint(outline[(k + n - 1) % n]);
        const TPoint out = ToPoint(outline[(k + 1) % n]) - ToPoint(outline[k]);
        if (!(Length(Cross(in, out)) <= TurnTolerance * Length(in) * Length(out) && Dot(in, out) > 0))
            kept.push_back(outline[k]);
    }
    return kept;
}

// The outline of a group when its border edges (those no other triangle of
// the group runs the other way) make one loop; none otherwise.
std::optional<std::vector<TVector3>> OutlineOf(const std::vector<TPositionTriangle>& triangles,
                                               const std::vector<size_t>& group)
{
    std::map<std::pair<TKey, TKey>, int> edges;  // directed, how often
    for (size_t i : group)
        for (int e = 0; e < 3; ++e)
            ++edges[{KeyOf(triangles[i][e]), KeyOf(triangles[i][(e + 1) % 3])}];
    std::map<TKey, std::pair<TKey, TVector3>> next;  // border edge from a corner: its end
    std::optional<TKey> start;
    for (size_t i : group)
        for (int e = 0; e < 3; ++e) {
            const TVector3& from = triangles[i][e];
            const TVector3& to = triangles[i][(e + 1) % 3];
            const TKey a = KeyOf(from), b = KeyOf(to);
            if (edges[{a, b}] > 1)
                return std::nullopt;  // two triangles on one side of an edge: they overlap
            if (edges.count({b, a}) && edges[{b, a}] > 0)
                continue;  // inside the group
            if (!next.emplace(a, std::pair{b, to}).second)
                return std::nullopt;  // the border touches itself at a corner
            if (!start)
                start = a;
        }
    if (!start)
        return std::nullopt;
    std::vector<TVector3> outline;
    TKey at = *start;
    do {
        auto step = next.find(at);
        if (step == next.end() || outline.size() > next.size())
            return std::nullopt;
        outline.push_back(step->second.second);
        at = step->second.first;
    } while (at != *start);
    if (outline.size() != next.size())
        return std::nullopt;  // more than one loop: a hole or two pieces
    // Each edge gave the corner it ends at, so the loop's start came last.
    std::rotate(outline.begin(), outline.end() - 1, outline.end());
    return outline;
}

}  // namespace

std::vector<TGatheredFace> GatherQuads(const std::vector<TCornerTriangle>& triangles)
{
    std::vector<TGatheredFace> faces;
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (i + 1 < triangles.size()) {
            const std::optional<TGatheredFace> quad = QuadOf(triangles[i], triangles[i + 1]);
            if (quad && IsFlatConvexQuad(*quad)) {
                faces.push_back(*quad);
                ++i;
                continue;
            }
        }
        TGatheredFace triangle;
        std::copy(triangles[i].begin(), triangles[i].end(), triangle.Corners.begin());
        faces.push_back(triangle);
    }
    return faces;
}

std::vector<std::vector<TVector3>> LampOutlines(const std::vector<TPositionTriangle>& triangles)
{
    std::vector<std::vector<TVector3>> lamps;
    for (const std::vector<size_t>& group : JoinedGroups(triangles)) {
        std::optional<std::vector<TVector3>> outline = OutlineOf(triangles, group);
        if (outline) {
            *outline = WithoutStraightCorners(*outline);
            double area = 0;
            for (size_t i : group)
                area += TwiceArea({triangles[i].begin(), triangles[i].end()});
            const bool covers = std::abs(TwiceArea(*outline) - area) <= 1e-6 * area;
            if (outline->size() >= 3 && covers && PolygonProblem(*outline, false).empty()) {
                lamps.push_back(std::move(*outline));
                continue;
            }
        }
        for (size_t i : group)
            lamps.push_back({triangles[i].begin(), triangles[i].end()});
    }
    return lamps;
}
