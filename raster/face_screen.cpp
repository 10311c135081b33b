// Compiled once for each processor target Highway builds for, like the
// pixel kernels; the best the processor supports is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/face_screen.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "raster/clip.h"
#include "raster/face_screen.h"
#include "raster/gl_arithmetic.h"
#include "raster/triangle_setup.h"
#include "raster/vector_lanes-inl.h"

#include <algorithm>
#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace face_screen {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using vector_lanes::HWY_NAMESPACE::DF;
using vector_lanes::HWY_NAMESPACE::DI;
using vector_lanes::HWY_NAMESPACE::MI;
using vector_lanes::HWY_NAMESPACE::RoundLanes;
using vector_lanes::HWY_NAMESPACE::VF;
using vector_lanes::HWY_NAMESPACE::VI;

// The faces are read where they lie, in words: the lanes' faces a record
// apart.
constexpr int FaceWords = static_cast<int>(sizeof(TSceneFace) / sizeof(float));
constexpr int CountWord = static_cast<int>(offsetof(TSceneFace, CornerCount) / sizeof(float));
constexpr int CornerWord = static_cast<int>(offsetof(TSceneFace, Corners) / sizeof(float));
static_assert(sizeof(TSceneFace) % sizeof(float) == 0 && sizeof(TVector3) == 3 * sizeof(float),
              "a face is read as words, its corners as three floats each");

// Snapped positions within this many subpixels of the origin keep every
// product of the tests below inside 32 bits (a view of at most
// MostScreenedPixels a side lies within it).
constexpr int32_t ScreenedReach = MostScreenedPixels << SubpixelBits;
static_assert(ScreenedReach <= 1 << 14, "twice a triangle's area within the reach fits 31 bits");

// One corner of each lane's face as the vertex stage leaves it.
struct TCornerLanes {
    VI X, Y;       // snapped window position (where Mask is 0)
    VI Mask;       // ClipMask
};

// The vertex stage's arithmetic of TransformPoint, ClipMask and
// PlaceInWindow in the same order, lane by lane.
HWY_INLINE TCornerLanes PlaceCorner(const float* faces, VI faceWord, int corner, const TMatrix4& m,
                                    const TViewport& viewport)
{
    const DF df;
    const DI di;
    VF point[3];
    for (int axis = 0; axis < 3; ++axis)
        point[axis] = hn::GatherIndex(df, faces, hn::Add(faceWord, hn::Set(di, CornerWord + 3 * corner + axis)));
    VF clip[4];
    for (int row = 0; row < 4; ++row) {
        VF sum = hn::Mul(hn::Set(df, m[row]), point[0]);
        sum = hn::Add(sum, hn::Mul(hn::Set(df, m[4 + row]), point[1]));
        sum = hn::Add(sum, hn::Mul(hn::Set(df, m[8 + row]), point[2]));
        clip[row] = hn::Add(sum, hn::Set(df, m[12 + row]));
    }
    const VF zero = hn::Zero(df);
    const VF w = clip[3];
    const hn::Mask<DF> beyond[6] = {hn::Gt(clip[0], w), hn::Gt(zero, hn::Add(clip[0], w)),
                                    hn::Gt(clip[1], w), hn::Gt(zero, hn::Add(clip[1], w)),
                                    hn::Gt(zero, hn::Add(clip[2], w)), hn::Gt(clip[2], w)};
    TCornerLanes lanes;
    lanes.Mask = hn::Zero(di);
    for (int plane = 0; plane < 6; ++plane)
        lanes.Mask = hn::Or(lanes.Mask, hn::IfThenElseZero(hn::RebindMask(di, beyond[plane]), hn::Set(di, 1 << plane)));
    const VF oneOverW = hn::Div(hn::Set(df, 1.0f), w);
    auto snapped = [&](int axis) {
        const VF window = hn::Add(hn::Mul(hn::Mul(clip[axis], oneOverW), hn::Set(df, viewport.Scale[axis])),
                                  hn::Set(df, viewport.Translate[axis]));
        return RoundLanes(hn::Mul(hn::Sub(window, hn::Set(df, 0.5f)), hn::Set(df, float{SubpixelsPerPixel})));
    };
    lanes.X = snapped(0);
    lanes.Y = snapped(1);
    return lanes;
}

HWY_INLINE MI NotAbove(VI a, VI b)
{
    return hn::Not(hn::Gt(a, b));
}

// Where set-up keeps triangle (a, b, c) of the lanes, all of whose corners
// lie inside the view within ScreenedReach: front facing (its corners
// counter-clockwise), its box holding a pixel of the view, and, for a
// small triangle, covering a pixel centre of its box; the steps of
// SetUpTriangle and SmallCoverage in 32-bit lanes.
HWY_INLINE MI SetUpKeeps(const TCornerLanes& a, const TCornerLanes& b, const TCornerLanes& c, int pixels)
{
    const DI di;
    const VI zero = hn::Zero(di), one = hn::Set(di, 1);
    const VI area = hn::Sub(hn::Mul(hn::Sub(a.X, b.X), hn::Sub(c.Y, a.Y)), hn::Mul(hn::Sub(c.X, a.X), hn::Sub(a.Y, b.Y)));
    MI keeps = hn::Lt(area, zero);
    if (hn::AllFalse(di, keeps))
        return keeps;
    // Set-up swaps the first two corners of a front-facing triangle.
    const VI x[3] = {b.X, a.X, c.X}, y[3] = {b.Y, a.Y, c.Y};
    const VI minX = hn::Min(hn::Min(x[0], x[1]), x[2]), maxX = hn::Max(hn::Max(x[0], x[1]), x[2]);
    const VI minY = hn::Min(hn::Min(y[0], y[1]), y[2]), maxY = hn::Max(hn::Max(y[0], y[1]), y[2]);
    const VI last = hn::Set(di, pixels - 1);
    const VI left = hn::Max(hn::ShiftRight<SubpixelBits>(minX), zero);
    const VI right = hn::Min(hn::ShiftRight<SubpixelBits>(hn::Sub(maxX, one)), last);
    const VI bottom = hn::Max(hn::ShiftRight<SubpixelBits>(minY), zero);
    const VI top = hn::Min(hn::ShiftRight<SubpixelBits>(hn::Sub(maxY, one)), last);
    keeps = hn::And(keeps, hn::And(NotAbove(left, right), NotAbove(bottom, top)));
    const VI width = hn::Sub(right, left), height = hn::Sub(top, bottom);
    const VI beforeSmall = hn::Set(di, SmallSide - 1);
    const VI two = hn::Set(di, 2), three = hn::Set(di, 3);
    const MI small = hn::And(
        hn::And(hn::And(NotAbove(width, beforeSmall), NotAbove(height, beforeSmall)),
                hn::And(NotAbove(hn::ShiftLeft<SubpixelBits>(hn::Sub(left, two)), minX),
                        NotAbove(maxX, hn::ShiftLeft<SubpixelBits>(hn::Add(right, three))))),
        hn::And(NotAbove(hn::ShiftLeft<SubpixelBits>(hn::Sub(bottom, two)), minY),
                NotAbove(maxY, hn::ShiftLeft<SubpixelBits>(hn::Add(top, three)))));
    const MI tested = hn::And(keeps, small);
    if (hn::AllFalse(di, tested))
        return keeps;
    // The small ones' edges at their box's pixel centres, row by row.
    VI rowEdge[3], across[3], up[3];
    for (int k = 0; k < 3; ++k) {
        const int next = k == 2 ? 0 : k + 1;
        const VI dcdx = hn::Sub(y[k], y[next]), dcdy = hn::Sub(x[k], x[next]);
        VI edge = hn::Sub(hn::Mul(dcdx, x[k]), hn::Mul(dcdy, y[k]));
        // Top-left rule: pixels exactly on a left or top edge are inside.
        const MI topLeft = hn::Or(hn::Lt(dcdx, zero), hn::And(hn::Eq(dcdx, zero), hn::Gt(dcdy, zero)));
        edge = hn::Add(edge, hn::IfThenElseZero(topLeft, one));
        across[k] = hn::ShiftLeft<SubpixelBits>(dcdx);
        up[k] = hn::ShiftLeft<SubpixelBits>(dcdy);
        rowEdge[k] = hn::Sub(hn::Add(edge, hn::Mul(up[k], bottom)), hn::Mul(across[k], left));
    }
    const int rows = hn::GetLane(hn::MaxOfLanes(di, hn::IfThenElseZero(tested, height)));
    const int columns = hn::GetLane(hn::MaxOfLanes(di, hn::IfThenElseZero(tested, width)));
    MI covered = hn::FirstN(di, 0);
    for (int j = 0; j <= rows; ++j) {
        const MI inRow = NotAbove(hn::Set(di, j), height);
        VI edge[3] = {rowEdge[0], rowEdge[1], rowEdge[2]};
        for (int i = 0; i <= columns; ++i) {
            const MI inside = hn::And(hn::And(hn::Gt(edge[0], zero), hn::Gt(edge[1], zero)), hn::Gt(edge[2], zero));
            covered = hn::Or(covered, hn::And(inside, hn::And(inRow, NotAbove(hn::Set(di, i), width))));
            for (int k = 0; k < 3; ++k)
                edge[k] = hn::Sub(edge[k], across[k]);
        }
        for (int k = 0; k < 3; ++k)
            rowEdge[k] = hn::Add(rowEdge[k], up[k]);
    }
    return hn::AndNot(hn::AndNot(covered, tested), keeps);
}

void ScreenFaces(const TSceneFace* faces, const int32_t* shown, size_t count, const TMatrix4& clipFromWorld,
                 int pixels, uint8_t* verdicts)
{
    const DI di;
    const size_t lanes = hn::Lanes(di);
    const auto* words = reinterpret_cast<const float*>(faces);
    const auto* ints = reinterpret_cast<const int32_t*>(faces);
    const TViewport viewport = SquareViewport(pixels);
    const VI zero = hn::Zero(di);
    const VI reach = hn::Set(di, ScreenedReach), nearReach = hn::Set(di, -ScreenedReach);
    HWY_ALIGN int32_t picked[hn::MaxLanes(di)];
    HWY_ALIGN int32_t verdict[hn::MaxLanes(di)];
    for (size_t first = 0; first < count; first += lanes) {
        // The last batch filled up with its last face again.
        const size_t taken = std::min(lanes, count - first);
        for (size_t k = 0; k < lanes; ++k)
            picked[k] = shown[first + std::min(k, taken - 1)] * FaceWords;
        const VI faceWord = hn::Load(di, picked);
        const MI triangle = hn::Eq(hn::GatherIndex(di, ints, hn::Add(faceWord, hn::Set(di, CountWord))), hn::Set(di, 3));
        TCornerLanes corner[4];
        for (int k = 0; k < 4; ++k)
            corner[k] = PlaceCorner(words, faceWord, k, clipFromWorld, viewport);
        // A triangle face's fourth corner is its third again.
        corner[3].X = hn::IfThenElse(triangle, corner[2].X, corner[3].X);
        corner[3].Y = hn::IfThenElse(triangle, corner[2].Y, corner[3].Y);
        corner[3].Mask = hn::IfThenElse(triangle, corner[2].Mask, corner[3].Mask);
        VI all = corner[0].Mask, any = corner[0].Mask;
        MI near = hn::Eq(zero, zero);
        for (const TCornerLanes& c : corner) {
            all = hn::And(all, c.Mask);
            any = hn::Or(any, c.Mask);
            near = hn::And(near, hn::And(hn::And(NotAbove(nearReach, c.X), NotAbove(c.X, reach)),
                                         hn::And(NotAbove(nearReach, c.Y), NotAbove(c.Y, reach))));
        }
        const MI outside = hn::Not(hn::Eq(all, zero));
        const MI exact = hn::AndNot(outside, hn::Or(hn::Not(hn::Eq(any, zero)), hn::Not(near)));
        const MI screened = hn::Not(hn::Or(outside, exact));
        VI result = hn::IfThenElseZero(exact, hn::Set(di, ScreenExact));
        if (!hn::AllFalse(di, screened)) {
            const MI firstShows = hn::And(screened, SetUpKeeps(corner[0], corner[1], corner[2], pixels));
            const MI secondShows =
                hn::AndNot(triangle, hn::And(screened, SetUpKeeps(corner[0], corner[2], corner[3], pixels)));
            result = hn::Or(result, hn::Or(hn::IfThenElseZero(firstShows, hn::Set(di, ScreenFirstTriangle)),
                                           hn::IfThenElseZero(secondShows, hn::Set(di, ScreenSecondTriangle))));
        }
        hn::Store(result, di, verdict);
        for (size_t k = 0; k < taken; ++k)
            verdicts[first + k] = static_cast<uint8_t>(verdict[k]);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace face_screen
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace face_screen {
HWY_EXPORT(ScreenFaces);
}  // namespace face_screen

void ScreenFaces(TPixelCode code, const TSceneFace* faces, const int32_t* shown, size_t count,
                 const TMatrix4& clipFromWorld, int pixels, uint8_t* verdicts)
{
    if (pixels > MostScreenedPixels) {
        std::fill(verdicts, verdicts + count, ScreenExact);
        return;
    }
    if (code == TPixelCode::Plain)
        return face_screen::HWY_STATIC_DISPATCH(ScreenFaces)(faces, shown, count, clipFromWorld, pixels, verdicts);
    HWY_DYNAMIC_DISPATCH(face_screen::ScreenFaces)(faces, shown, count, clipFromWorld, pixels, verdicts);
}
#endif  // HWY_ONCE
