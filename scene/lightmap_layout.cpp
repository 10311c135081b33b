/*
 * Lays out the faces' lightmaps: either one lightmap per quad face, or atlas pages shared by all
 * faces. For the program's own atlas, faces that share an edge with exactly equal corners and lie
 * in one plane join into charts. Each chart is flattened onto its first face's plane at a texel
 * density, and the charts are shelf-packed onto pages whose sides are powers of two. With the
 * file's layout, the faces' own lightmap coordinates are instead scaled onto one square page.
 * MakePages then rasterises every page into the texels that gather light, each with its face and a
 * world probe point, plus rings of padding texels that FillPadding later fills from their inner
 * neighbours. Shrunk and scaled layouts repaint the same coordinates at other page sizes.
 */
#include "scene/lightmap_layout.h"

#include "scene/room.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>
#include <tuple>

namespace {

struct TPoint2 {
    double x = 0;
    double y = 0;
};

// ---- Which layout, and at what density ---------------------------------

int64_t QuadCount(const std::vector<TRoomFace>& faces)
{
    return std::count_if(faces.begin(), faces.end(), [](const TRoomFace& face) { return face.CornerCount == 4; });
}

double FaceArea(const TRoomFace& face)
{
    // Triangles (0, 1, 2) and (0, 2, 3) of a quad.
    double area = 0;
    // Fans from corner 0: one triangle for a triangle face, two for a quad. Each cross product's
    // length is twice its triangle's area, so a unit square gives 0.5 + 0.5 = 1.
    for (int k = 2; k < face.CornerCount; ++k) {
        const TVector3 a = VectorSub(face.Corners[k - 1], face.Corners[0]);
        const TVector3 b = VectorSub(face.Corners[k], face.Corners[0]);
        const double x = double(a.y) * b.z - double(a.z) * b.y;
        const double y = double(a.z) * b.x - double(a.x) * b.z;
        const double z = double(a.x) * b.y - double(a.y) * b.x;
        area += std::sqrt(x * x + y * y + z * z) / 2;
    }
    return area;
}

// The density that gives about the texels of one lightmap a quad: a quad's
// worth of the start picture's texels for every quad, half for a triangle.
double DefaultDensity(const std::vector<TRoomFace>& faces, int startWidth, int startHeight)
{
    double area = 0, quads = 0;
    for (const TRoomFace& face : faces) {
        area += FaceArea(face);
        quads += face.CornerCount == 4 ? 1 : 0.5;
    }
    // Example: ten quads of 4 square units each with a 16 x 16 start picture give 2560 texels over
    // 40 units, so sqrt(64) = 8 texels a unit, and each 2 x 2 quad again gets 16 x 16 texels. A
    // room of no area falls back to 1.
    const double texels = quads * std::max(startWidth, 1) * std::max(startHeight, 1);
    return area > 0 ? std::sqrt(texels / area) : 1;
}

bool IsPowerOfTwo(int n)
{
    // n & (n - 1) clears the lowest set bit, so the result is 0 only when exactly one bit is set.
    return n > 0 && (n & (n - 1)) == 0;
}

int PowerOfTwoAtLeast(int n)
{
    // Doubles from 1, so 100 gives 128 and any n up to 1 gives 1.
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

void CheckOptions(const TLayoutOptions& options)
{
    if (!IsPowerOfTwo(options.AtlasSize) || options.AtlasSize < 16 || options.AtlasSize > LargestAtlasSize)
        throw std::invalid_argument("an atlas page is a power of two from 16 to " + std::to_string(LargestAtlasSize) +
                                    " texels a side, not " + std::to_string(options.AtlasSize));
    // The negated test also refuses NaN. A density of 0 passes and stands for the default density
    // taken from the start picture.
    if (!(options.TexelsPerUnit >= 0) || !std::isfinite(options.TexelsPerUnit))
        throw std::invalid_argument("the texels per unit of length must be a number above 0");
}

// ---- Charts: faces of one plane that share edges -----------------------

struct TUnion {
    std::vector<int> Parent;
    // Each face starts as a chart of its own.
    explicit TUnion(size_t n) : Parent(n) { std::iota(Parent.begin(), Parent.end(), 0); }
    int Find(int i)
    {
        // Path halving: each step points a face at its grandparent, which shortens later searches.
        while (Parent[static_cast<size_t>(i)] != i)
            i = Parent[static_cast<size_t>(i)] = Parent[static_cast<size_t>(Parent[static_cast<size_t>(i)])];
        return i;
    }
    void Join(int a, int b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            Parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

using TCornerKey = std::tuple<float, float, float>;

// Corners count as one only when their float coordinates compare equal, so faces whose shared
// corners differ by any rounding share no edge.
TCornerKey KeyOf(const TVector3& c)
{
    return {c.x, c.y, c.z};
}

bool SamePlane(const TRoomFace& a, const TRoomFace& b, double tolerance)
{
    const double dot = double(a.Normal.x) * b.Normal.x + double(a.Normal.y) * b.Normal.y +
                       double(a.Normal.z) * b.Normal.z;
    // For unit normals this allows about a quarter of a degree between them. Faces back to back
    // (dot near -1) never join, so the two sides of a thin wall stay in separate charts.
    if (dot < 1 - 1e-5)
        return false;
    const TVector3 d = VectorSub(b.Corners[0], a.Corners[0]);
    // b's first corner must then lie within `tolerance` of a's plane, measured along a's normal.
    return std::abs(double(a.Normal.x) * d.x + double(a.Normal.y) * d.y + double(a.Normal.z) * d.z) <= tolerance;
}

// Faces grouped into charts, each chart's faces in face order, the charts
// in the order of their first faces.
std::vector<std::vector<int>> FindCharts(const std::vector<TRoomFace>& faces, double tolerance)
{
    std::map<std::pair<TCornerKey, TCornerKey>, std::vector<int>> edges;
    for (size_t f = 0; f < faces.size(); ++f) {
        const TRoomFace& face = faces[f];
        for (int k = 0; k < face.CornerCount; ++k) {
            TCornerKey a = KeyOf(face.Corners[k]), b = KeyOf(face.Corners[(k + 1) % face.CornerCount]);
            // Each edge is keyed with its lower corner first, so two faces that run the edge in
            // opposite directions land on the same key.
            if (b < a)
                std::swap(a, b);
            edges[{a, b}].push_back(static_cast<int>(f));
        }
    }
    TUnion charts(faces.size());
    // Each later face on an edge is compared only with the first face listed for that edge, and
    // the two are joined when they lie in one plane.
    for (const auto& [edge, sharing] : edges)
        for (size_t i = 1; i < sharing.size(); ++i)
            if (SamePlane(faces[static_cast<size_t>(sharing[0])], faces[static_cast<size_t>(sharing[i])], tolerance))
                charts.Join(sharing[0], sharing[i]);
    std::vector<std::vector<int>> grouped;
    // Maps a root face to its chart's index. Scanning the faces in order numbers the charts by
    // their first faces and keeps the faces in order within each chart.
    std::vector<int> chartOfRoot(faces.size(), -1);
    for (size_t f = 0; f < faces.size(); ++f) {
        const int root = charts.Find(static_cast<int>(f));
        int& chart = chartOfRoot[static_cast<size_t>(root)];
        if (chart < 0) {
            chart = static_cast<int>(grouped.size());
            grouped.emplace_back();
        }
        grouped[static_cast<size_t>(chart)].push_back(static_cast<int>(f));
    }
    return grouped;
}

// How far (in texels) a face must reach into a texel to touch it: less is
// the rounding of a corner that lies on the texel's edge.
constexpr double Sliver = 1e-4;

// A chart laid flat: its faces' corners in texels, on axes of its plane.
struct TChart {
    std::vector<int> Faces;
    std::vector<std::vector<TPoint2>> Corners;  // per face, texels from the chart's origin
    int Width = 0;   // texels that its faces may touch
    int Height = 0;
    // Left and Bottom mark the corner of the chart's slot, which includes PaddingTexels on every
    // side; the faces' corners are offset by the padding again when they are placed.
    int Left = 0;    // its place on its page, padding included
    int Bottom = 0;
    int Page = 0;
};

// Flattens the chart's faces onto the plane of its first face at `density`.
void Flatten(const std::vector<TRoomFace>& faces, TChart& chart, double density)
{
    const TRoomFace& first = faces[static_cast<size_t>(chart.Faces[0])];
    const double n[3] = {first.Normal.x, first.Normal.y, first.Normal.z};
    const TVector3 e = VectorSub(first.Corners[1], first.Corners[0]);
    double u[3] = {e.x, e.y, e.z};
    const double along = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
    for (int k = 0; k < 3; ++k)
        u[k] -= along * n[k];
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u)
        c /= length;
    // u is the first edge with its part along the normal removed, scaled to unit length. v = n x u
    // completes the axes in the face's plane, so (u, v, n) form a right-handed frame.
    const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const TVector3 origin = first.Corners[0];
    // The extremes start at 0 because the origin, the first corner, maps to (0, 0) and is among
    // the corners anyway.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    chart.Corners.clear();
    for (int f : chart.Faces) {
        const TRoomFace& face = faces[static_cast<size_t>(f)];
        std::vector<TPoint2>& corners = chart.Corners.emplace_back();
        for (int k = 0; k < face.CornerCount; ++k) {
            const TVector3 d = VectorSub(face.Corners[k], origin);
            const TPoint2 p{(u[0] * d.x + u[1] * d.y + u[2] * d.z) * density,
                            (v[0] * d.x + v[1] * d.y + v[2] * d.z) * density};
            corners.push_back(p);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    // The texel grid starts at whole texels below the chart's corners.
    const double left = std::floor(minX + Sliver), bottom = std::floor(minY + Sliver);
    // After this shift every corner lies in the texel grid that starts at (0, 0), within a sliver.
    for (std::vector<TPoint2>& corners : chart.Corners)
        for (TPoint2& p : corners) {
            p.x -= left;
            p.y -= bottom;
        }
    // Sliver forgives rounding at both ends: a minimum of -3.00005 still floors to -3, and a span
    // of 4.00005 still counts as 4 texels, so a corner that lies on a texel's edge adds no row or
    // column.
    chart.Width = std::max(1, static_cast<int>(std::ceil(maxX - left - Sliver)));
    chart.Height = std::max(1, static_cast<int>(std::ceil(maxY - bottom - Sliver)));
}

// ---- Packing the charts into pages -------------------------------------

struct TPacked {
    std::vector<TChart> Charts;
    std::vector<std::pair<int, int>> PageSizes;  // used width and height
};

// Shelves: the charts, tallest first, left to right along a shelf, shelf on
// shelf up a page, page after page.
TPacked Pack(std::vector<TChart> charts, int pageSide)
{
    std::vector<size_t> order(charts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // A chart's side on the page counts its padding on both sides.
    const auto side = [](const TChart& c, bool high) { return (high ? c.Height : c.Width) + 2 * PaddingTexels; };
    // Charts are ordered by height, then width, both descending. stable_sort keeps ties in chart
    // order, so the same room always packs the same way.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::make_pair(side(charts[a], true), side(charts[a], false)) >
               std::make_pair(side(charts[b], true), side(charts[b], false));
    });
    TPacked packed;
    int page = -1, x = 0, shelf = 0, shelfHeight = 0;
    for (size_t i : order) {
        TChart& chart = charts[i];
        const int w = side(chart, false), h = side(chart, true);
        // A shelf starts with the first chart, or when this chart would run past the page's right
        // edge. The new shelf sits on top of the last shelf's tallest chart.
        if (page < 0 || x + w > pageSide) {
            // A new shelf above the last.
            shelf += shelfHeight;
            x = 0;
            shelfHeight = 0;
        }
        // Example with padded sides on a 64 page: A (40 wide, 30 high) goes to (0, 0). B (30 x 30)
        // would reach 70, so a shelf starts at 30 and B goes to (0, 30). C (20 x 20) fits beside
        // it at (30, 30). The used size is 50 x 60, later made 64 x 64. This relies on every
        // padded chart fitting the page side, which ProgramAtlas sees to.
        if (page < 0 || shelf + h > pageSide) {
            ++page;
            packed.PageSizes.emplace_back(0, 0);
            x = shelf = shelfHeight = 0;
        }
        chart.Page = page;
        chart.Left = x;
        chart.Bottom = shelf;
        x += w;
        shelfHeight = std::max(shelfHeight, h);
        auto& [usedWidth, usedHeight] = packed.PageSizes[static_cast<size_t>(page)];
        usedWidth = std::max(usedWidth, x);
        usedHeight = std::max(usedHeight, shelf + h);
    }
    packed.Charts = std::move(charts);
    return packed;
}

// ---- Which texels of a page gather light, and from where ---------------

double Cross(const TPoint2& o, const TPoint2& a, const TPoint2& b)
{
    // Positive when o, a, b turn counter-clockwise, negative when clockwise and 0 on a line; its
    // magnitude is twice the triangle's area.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// A face on a page: its corners in texels and in world units, its corners
// turned counter-clockwise.
struct TFlatFace {
    std::vector<TPoint2> Flat;
    std::vector<TVector3> World;
    int Face = 0;
};

TFlatFace MakeFlatFace(const TRoomFace& face, int index, const std::vector<TPoint2>& flat)
{
    TFlatFace f;
    f.Face = index;
    f.Flat = flat;
    f.World.assign(face.Corners, face.Corners + face.CornerCount);
    double area = 0;
    // Summing Cross from the origin over the edges gives twice the signed area (the shoelace
    // formula). A clockwise face is reversed in both lists, so flat and world corners stay paired.
    for (size_t k = 0; k < f.Flat.size(); ++k)
        area += Cross({0, 0}, f.Flat[k], f.Flat[(k + 1) % f.Flat.size()]);
    if (area < 0) {
        std::reverse(f.Flat.begin(), f.Flat.end());
        std::reverse(f.World.begin(), f.World.end());
    }
    return f;
}

bool Inside(const TFlatFace& f, const TPoint2& p)
{
    // Holds only for a convex face turned counter-clockwise; a point on an edge counts as inside.
    for (size_t k = 0; k < f.Flat.size(); ++k)
        if (Cross(f.Flat[k], f.Flat[(k + 1) % f.Flat.size()], p) < 0)
            return false;
    return true;
}

// Whether the face covers some of texel (column, row): no edge of the face
// has the whole texel outside it (or within a sliver of it), and the boxes
// overlap.
bool Touches(const TFlatFace& f, int column, int row)
{
    const TPoint2 square[4] = {{double(column), double(row)},
                               {double(column + 1), double(row)},
                               {double(column + 1), double(row + 1)},
                               {double(column), double(row + 1)}};
    for (size_t k = 0; k < f.Flat.size(); ++k) {
        const TPoint2& a = f.Flat[k];
        const TPoint2& b = f.Flat[(k + 1) % f.Flat.size()];
        // Cross(a, b, corner) is the edge's length times the corner's distance to the left of it,
        // so scaling Sliver by the length makes this a test of a distance of Sliver texels.
        const double sliver = Sliver * std::hypot(b.x - a.x, b.y - a.y);
        bool allOutside = true;
        // A texel whose four corners all lie on or beyond one edge, within that sliver, cannot be
        // covered by a convex face.
        for (const TPoint2& corner : square)
            allOutside = allOutside && Cross(a, b, corner) <= sliver;
        if (allOutside)
            return false;
    }
    return true;
}

// The point of the face nearest to p (p outside it), a hair inside.
TPoint2 NearestInside(const TFlatFace& f, const TPoint2& p)
{
    TPoint2 best = f.Flat[0];
    double bestDistance = INFINITY;
    for (size_t k = 0; k < f.Flat.size(); ++k) {
        const TPoint2& a = f.Flat[k];
        const TPoint2& b = f.Flat[(k + 1) % f.Flat.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        // t is the projection of p onto the edge, clamped to the segment; an edge of zero length
        // takes its first corner.
        const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
        const TPoint2 q{a.x + t * dx, a.y + t * dy};
        const double distance = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = q;
        }
    }
    TPoint2 centre;
    for (const TPoint2& c : f.Flat) {
        centre.x += c.x / static_cast<double>(f.Flat.size());
        centre.y += c.y / static_cast<double>(f.Flat.size());
    }
    constexpr double Hair = 1e-3;
    // The nearest point lies on the boundary. Stepping a thousandth of the way toward the mean of
    // the corners, which lies inside a convex face, moves it strictly in. Example: (2, 0) with the
    // mean at (2, 1) gives (2, 0.001).
    return {best.x + (centre.x - best.x) * Hair, best.y + (centre.y - best.y) * Hair};
}

// The world point of a point of the face: in its triangle (0, k - 1, k) that
// holds it, by its barycentric weights there.
TVector3 WorldPoint(const TFlatFace& f, const TPoint2& p)
{
    const size_t n = f.Flat.size();
    size_t k = 2;
    for (; k + 1 < n; ++k)
        if (Cross(f.Flat[0], f.Flat[k], p) >= 0)
            break;
    const TPoint2 &a = f.Flat[0], &b = f.Flat[k - 1], &c = f.Flat[k];
    const double area = Cross(a, b, c);
    // The barycentric weights are ratios of signed areas: b's weight is the area of (a, p, c) over
    // that of (a, b, c). A triangle of no area gives corner 0's world point.
    const double wb = area != 0 ? Cross(a, p, c) / area : 0;
    const double wc = area != 0 ? Cross(a, b, p) / area : 0;
    const double wa = 1 - wb - wc;
    const TVector3 &A = f.World[0], &B = f.World[k - 1], &C = f.World[k];
    return {static_cast<float>(wa * A.x + wb * B.x + wc * C.x), static_cast<float>(wa * A.y + wb * B.y + wc * C.y),
            static_cast<float>(wa * A.z + wb * B.z + wc * C.z)};
}

// Per texel of a page while it is painted: the face it takes its probe
// from (-1: none), whether its centre lies in that face, and the point.
struct TPaint {
    int32_t Face = -1;
    bool CentreInside = false;
    TVector3 Point;
};

void PaintFace(const TFlatFace& f, int width, int height, std::vector<TPaint>& paint)
{
    double minX = f.Flat[0].x, maxX = minX, minY = f.Flat[0].y, maxY = minY;
    for (const TPoint2& p : f.Flat) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The face's bounding box in whole texels, clipped to the page. Touches then drops the texels
    // of the box that the face misses.
    const int left = std::max(0, static_cast<int>(std::floor(minX)));
    const int right = std::min(width - 1, static_cast<int>(std::ceil(maxX)));
    const int bottom = std::max(0, static_cast<int>(std::floor(minY)));
    const int top = std::min(height - 1, static_cast<int>(std::ceil(maxY)));
    for (int row = bottom; row <= top; ++row)
        for (int column = left; column <= right; ++column) {
            if (!Touches(f, column, row))
                continue;
            // Texels are stored row by row, starting from row 0.
            TPaint& texel = paint[static_cast<size_t>(row) * width + column];
            const TPoint2 centre{column + 0.5, row + 0.5};
            const bool inside = Inside(f, centre);
            // A face holding the centre wins over one that only touches the
            // texel; otherwise the first face stays.
            if (texel.Face >= 0 && (texel.CentreInside || !inside))
                continue;
            texel.Face = f.Face;
            texel.CentreInside = inside;
            // A texel whose centre is off the face still gets a probe on it: the point of the face
            // nearest to the centre, a hair inside.
            texel.Point = WorldPoint(f, inside ? centre : NearestInside(f, centre));
        }
}

// The padding around what gathers: PaddingTexels rings, each texel of a
// ring filled from its neighbours of the rings within.
void FindPadding(TAtlasPage& page, const std::vector<TPaint>& paint)
{
    const int w = page.Width, h = page.Height;
    // -1 marks texels not yet reached; each pass spreads the ring numbers one ring further out.
    std::vector<int> ring(paint.size(), -1);  // 0: gathers; k: padding ring k
    for (size_t i = 0; i < paint.size(); ++i)
        if (paint[i].Face >= 0)
            ring[i] = 0;
    for (int k = 1; k <= PaddingTexels; ++k) {
        std::vector<TPaddingTexel> found;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column) {
                if (ring[static_cast<size_t>(row) * w + column] >= 0)
                    continue;
                TPaddingTexel texel{column, row, 0, {}};
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = column + dx, y = row + dy;
                        if ((dx || dy) && x >= 0 && y >= 0 && x < w && y < h &&
                            ring[static_cast<size_t>(y) * w + x] == k - 1)
                            texel.From[texel.Count++] = y * w + x;
                    }
                if (texel.Count > 0)
                    found.push_back(texel);
            }
        // Texels found in a pass are marked only after the whole pass, so a texel of ring k never
        // feeds another texel of ring k. Texels beyond PaddingTexels rings stay -1 and are not
        // listed.
        for (const TPaddingTexel& texel : found)
            ring[static_cast<size_t>(texel.Row) * w + texel.Column] = k;
        // Padding lists ring 1 before ring 2 and so on, the order FillPadding needs to read
        // neighbours it has already filled.
        page.Padding.insert(page.Padding.end(), found.begin(), found.end());
    }
}

// Paints the faces (corners in texels of their pages) into the pages,
// collects the texels that gather and the padding, and sets the faces'
// lightmap coordinates.
void MakePages(std::vector<TRoomFace>& faces, const std::vector<std::vector<TPoint2>>& flat,
               const std::vector<int>& pageOf, TLightmapLayout& layout, bool setCoords = true)
{
    std::vector<std::vector<int>> facesOfPage(layout.Pages.size());
    for (size_t f = 0; f < faces.size(); ++f)
        facesOfPage[static_cast<size_t>(pageOf[f])].push_back(static_cast<int>(f));
    for (size_t p = 0; p < layout.Pages.size(); ++p) {
        TAtlasPage& page = layout.Pages[p];
        std::vector<TPaint> paint(static_cast<size_t>(page.Width) * page.Height);
        for (int f : facesOfPage[p]) {
            TRoomFace& face = faces[static_cast<size_t>(f)];
            face.Lightmap = static_cast<int>(p);
            const std::vector<TPoint2>& corners = flat[static_cast<size_t>(f)];
            // Coordinates are the flat corners divided by the page's size, so they run 0 to 1
            // across the page. With setCoords false the faces keep their coordinates and only
            // Lightmap changes.
            for (int k = 0; setCoords && k < face.CornerCount; ++k)
                face.LightmapCoords[k] = {static_cast<float>(corners[static_cast<size_t>(k)].x / page.Width),
                                          static_cast<float>(corners[static_cast<size_t>(k)].y / page.Height)};
            const TFlatFace flatFace = MakeFlatFace(face, f, corners);
            // A face whose first three flat corners lie on a line paints no texels, though it
            // keeps its page and its coordinates.
            if (std::abs(Cross(flatFace.Flat[0], flatFace.Flat[1], flatFace.Flat[2])) > 0)
                PaintFace(flatFace, page.Width, page.Height, paint);
        }
        // Gathering texels are listed row by row from row 0, each with its face and its probe
        // point.
        for (int row = 0; row < page.Height; ++row)
            for (int column = 0; column < page.Width; ++column) {
                const TPaint& texel = paint[static_cast<size_t>(row) * page.Width + column];
                if (texel.Face >= 0)
                    page.Texels.push_back({column, row, texel.Face, texel.Point});
            }
        FindPadding(page, paint);
    }
}

std::string Quantity(double value)
{
    char text[32];
    // Four significant digits, so 12.3456 prints as 12.35.
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// ---- The two atlases ----------------------------------------------------

TLightmapLayout ProgramAtlas(std::vector<TRoomFace>& faces, const TLayoutOptions& options, double density,
                             double tolerance)
{
    TLightmapLayout layout;
    layout.Kind = TLayoutKind::Atlas;
    layout.TexelsPerUnit = static_cast<float>(density);
    // The largest chart side that still fits a page with padding on both sides.
    const int most = options.AtlasSize - 2 * PaddingTexels;
    std::vector<TChart> charts;
    int64_t texels = 0;
    for (std::vector<int>& members : FindCharts(faces, tolerance)) {
        TChart& chart = charts.emplace_back();
        chart.Faces = std::move(members);
        Flatten(faces, chart, density);
        if (chart.Width > most || chart.Height > most) {
            // Too large for a page: drawn coarser, until it fits.
            double scaled = density;
            while (chart.Width > most || chart.Height > most) {
                // Each pass shrinks the density by the overshoot with a 2% margin, since rounding
                // the grid to whole texels can add one. Example: with most 1020, a chart 2000
                // texels wide scales by 0.98 x 1020 / 2000, about 0.5, to about 1000.
                scaled *= 0.98 * most / std::max(chart.Width, chart.Height);
                Flatten(faces, chart, scaled);
            }
            layout.Notices.push_back("a chart of " + std::to_string(chart.Faces.size()) + " face" +
                                     (chart.Faces.size() == 1 ? "" : "s") + " (from face " +
                                     std::to_string(chart.Faces[0]) + ") is larger than a page of " +
                                     std::to_string(options.AtlasSize) + " texels at " + Quantity(density) +
                                     " texels a unit: it is drawn at " + Quantity(scaled));
        }
        // The running total, padding included, is checked after every chart, so a density far too
        // high stops before all the charts are flattened.
        texels += int64_t{chart.Width + 2 * PaddingTexels} * (chart.Height + 2 * PaddingTexels);
        if (texels > MostAtlasTexels)
            throw std::invalid_argument("at " + Quantity(density) + " texels a unit the atlas would hold more than " +
                                        std::to_string(MostAtlasTexels) + " texels: ask for fewer texels per unit");
    }
    TPacked packed = Pack(std::move(charts), options.AtlasSize);
    for (const auto& [usedWidth, usedHeight] : packed.PageSizes) {
        TAtlasPage& page = layout.Pages.emplace_back();
        // Each page is its used extent rounded up to a power of two. The used extent never exceeds
        // AtlasSize, so neither does the page.
        page.Width = PowerOfTwoAtLeast(usedWidth);
        page.Height = PowerOfTwoAtLeast(usedHeight);
    }
    std::vector<std::vector<TPoint2>> flat(faces.size());
    std::vector<int> pageOf(faces.size(), 0);
    for (const TChart& chart : packed.Charts)
        for (size_t i = 0; i < chart.Faces.size(); ++i) {
            const auto f = static_cast<size_t>(chart.Faces[i]);
            pageOf[f] = chart.Page;
            for (const TPoint2& p : chart.Corners[i])
                flat[f].push_back({p.x + chart.Left + PaddingTexels, p.y + chart.Bottom + PaddingTexels});
        }
    MakePages(faces, flat, pageOf, layout);
    return layout;
}

// The file's own layout on one page, of about the texels the density gives.
TLightmapLayout FileAtlas(std::vector<TRoomFace>& faces, const TLayoutOptions& options, double density)
{
    TLightmapLayout layout;
    layout.Kind = TLayoutKind::Atlas;
    layout.TexelsPerUnit = static_cast<float>(density);
    double area = 0;
    for (const TRoomFace& face : faces)
        area += FaceArea(face);
    // A square page that holds twice the faces' area in texels at this density. Example: 50 square
    // units at 4 texels a unit give sqrt(100) x 4 = 40, rounded up to a 64 page and then kept
    // between 16 and AtlasSize.
    const double wanted = std::sqrt(2 * area) * density;
    // Checked before rounding so that the conversion to int below stays in range; the negated test
    // also catches NaN.
    if (!(wanted < LargestAtlasSize * 2.0))
        throw std::invalid_argument("at " + Quantity(density) + " texels a unit the lightmap would be more than " +
                                    std::to_string(LargestAtlasSize) + " texels a side: ask for fewer texels per unit");
    const int side = std::clamp(PowerOfTwoAtLeast(static_cast<int>(std::ceil(wanted))), 16, options.AtlasSize);
    TAtlasPage& page = layout.Pages.emplace_back();
    page.Width = page.Height = side;
    std::vector<std::vector<TPoint2>> flat(faces.size());
    for (size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < faces[f].CornerCount; ++k)
            flat[f].push_back({double(faces[f].LightmapCoords[k].S) * side, double(faces[f].LightmapCoords[k].T) * side});
    MakePages(faces, flat, std::vector<int>(faces.size(), 0), layout);
    return layout;
}

}  // namespace

bool NeedsAtlas(const std::vector<TRoomFace>& faces, const TLayoutOptions& options, bool fileLayout)
{
    // One lightmap per quad is kept only when every face is a quad, no density was asked for, the
    // file's layout is not wanted and there are at most MaxRoomQuads faces. Anything else needs an
    // atlas.
    return fileLayout || options.TexelsPerUnit > 0 || QuadCount(faces) != static_cast<int64_t>(faces.size()) ||
           faces.size() > static_cast<size_t>(MaxRoomQuads);
}

double AtlasTexelsAbout(const std::vector<TRoomFace>& faces, const TLayoutOptions& options, int startWidth,
                        int startHeight)
{
    const double density =
        options.TexelsPerUnit > 0 ? options.TexelsPerUnit : DefaultDensity(faces, startWidth, startHeight);
    double area = 0;
    for (const TRoomFace& face : faces)
        area += FaceArea(face);
    // An estimate from the faces' area alone, without padding or rounding to whole texels and
    // pages.
    return area * density * density;
}

TLightmapLayout LayOutLightmaps(std::vector<TRoomFace>& faces, const TLayoutOptions& options, int startWidth,
                                int startHeight, bool fileLayout)
{
    CheckOptions(options);
    if (!NeedsAtlas(faces, options, fileLayout)) {
        // Each quad face takes its own lightmap, numbered by the face's index, with the fixed
        // corner coordinates, and an empty layout comes back.
        for (size_t i = 0; i < faces.size(); ++i) {
            faces[i].Lightmap = static_cast<int>(i);
            std::copy(QuadCornerCoords.begin(), QuadCornerCoords.end(), faces[i].LightmapCoords);
        }
        return {};
    }
    const double density =
        options.TexelsPerUnit > 0 ? options.TexelsPerUnit : DefaultDensity(faces, startWidth, startHeight);
    double area = 0;
    for (const TRoomFace& face : faces)
        area += FaceArea(face);
    // Refused before any chart is built; the negated form also refuses a NaN product.
    if (!(area * density * density <= static_cast<double>(MostAtlasTexels)))
        throw std::invalid_argument("at " + Quantity(density) + " texels a unit the lightmaps would hold about " +
                                    Quantity(area * density * density) + " texels, more than the " +
                                    std::to_string(MostAtlasTexels) + " a room may have: ask for fewer texels per unit");
    if (fileLayout)
        return FileAtlas(faces, options, density);
    // Faces count as one plane within a millionth of the room's size.
    double size = 0;
    for (const TRoomFace& face : faces)
        for (int k = 0; k < face.CornerCount; ++k)
            size = std::max({size, std::abs(double(face.Corners[k].x)), std::abs(double(face.Corners[k].y)),
                             std::abs(double(face.Corners[k].z))});
    return ProgramAtlas(faces, options, density, size * 1e-6);
}

namespace {

// The same faces' atlas on pages of a size `size` gives each page's.
template <class Size>
TLightmapLayout ResizedLayout(const TLightmapLayout& layout, const std::vector<TRoomFace>& faces, double density,
                              Size size)
{
    TLightmapLayout shrunk;
    shrunk.Kind = layout.Kind;
    shrunk.TexelsPerUnit = static_cast<float>(density);
    if (layout.Kind != TLayoutKind::Atlas)
        return shrunk;
    // Pages keep their count and order, so each face's Lightmap index still names its page.
    for (const TAtlasPage& page : layout.Pages) {
        TAtlasPage& small = shrunk.Pages.emplace_back();
        small.Width = size(page.Width);
        small.Height = size(page.Height);
    }
    // The faces are copied because MakePages writes their page numbers. The caller's faces stay
    // unchanged, and their coordinates are only read.
    std::vector<TRoomFace> kept = faces;
    std::vector<std::vector<TPoint2>> flat(faces.size());
    std::vector<int> pageOf(faces.size(), 0);
    for (size_t f = 0; f < faces.size(); ++f) {
        const TRoomFace& face = faces[f];
        pageOf[f] = face.Lightmap;
        const TAtlasPage& small = shrunk.Pages[static_cast<size_t>(face.Lightmap)];
        // The same 0-to-1 coordinates multiplied by the new page size give the corners in the new
        // page's texels.
        for (int k = 0; k < face.CornerCount; ++k)
            flat[f].push_back({double(face.LightmapCoords[k].S) * small.Width,
                               double(face.LightmapCoords[k].T) * small.Height});
    }
    MakePages(kept, flat, pageOf, shrunk, false);
    return shrunk;
}

}  // namespace

TLightmapLayout ShrunkLayout(const TLightmapLayout& layout, const std::vector<TRoomFace>& faces, int divisor)
{
    // Example: divisor 2 turns a 512 x 256 page into 256 x 128 at half the density; a side never
    // drops below 1.
    return ResizedLayout(layout, faces, layout.TexelsPerUnit / static_cast<double>(divisor),
                         [divisor](int side) { return std::max(1, side / divisor); });
}

TLightmapLayout ScaledLayout(const TLightmapLayout& layout, const std::vector<TRoomFace>& faces, int factor)
{
    // Factor 2 doubles each page side and the density.
    return ResizedLayout(layout, faces, layout.TexelsPerUnit * static_cast<double>(factor),
                         [factor](int side) { return side * factor; });
}

void FillPadding(const TLightmapLayout& layout, const std::vector<uint8_t*>& pages)
{
    for (size_t p = 0; p < layout.Pages.size() && p < pages.size(); ++p) {
        const TAtlasPage& page = layout.Pages[p];
        uint8_t* pixels = pages[p];
        // A missing page is passed over. Pages beyond the layout's, and layout pages beyond those
        // given, are not touched.
        if (!pixels)
            continue;
        for (const TPaddingTexel& texel : page.Padding) {
            // Pages hold 4 bytes per texel, row by row as in the layout. Only the first three
            // bytes are averaged; the fourth is left as it is.
            uint8_t* to = pixels + (static_cast<size_t>(texel.Row) * page.Width + texel.Column) * 4;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < texel.Count; ++k)
                    sum += pixels[static_cast<size_t>(texel.From[k]) * 4 + c];
                // Rounded to nearest: neighbours of 10 and 11 give (21 + 1) / 2 = 11. Ring 1
                // texels come first in Padding, so outer rings average texels that are already
                // filled.
                to[c] = static_cast<uint8_t>((sum + texel.Count / 2) / texel.Count);
            }
        }
    }
}
