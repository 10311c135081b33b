// Compiled once for each processor target Highway builds for, like the
// pixel kernels; the best the processor supports is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/face_setup.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "raster/clip.h"
#include "raster/face_setup.h"
#include "raster/face_tree.h"
#include "raster/gl_arithmetic.h"
#include "raster/triangle_setup.h"
#include "raster/vector_lanes-inl.h"

#include <algorithm>
#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace face_setup {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using vector_lanes::HWY_NAMESPACE::DF;
using vector_lanes::HWY_NAMESPACE::DI;
using vector_lanes::HWY_NAMESPACE::MI;
using vector_lanes::HWY_NAMESPACE::RoundLanes;
using vector_lanes::HWY_NAMESPACE::VF;
using vector_lanes::HWY_NAMESPACE::VI;
constexpr size_t MaxLanes = hn::MaxLanes(DI());

// Snapped positions within this many subpixels of the origin keep every
// product of the tests below inside 32 bits (a view of at most
// MostVectorSetUpPixels a side lies within it).
constexpr int32_t VectorReach = MostVectorSetUpPixels << SubpixelBits;
static_assert(VectorReach <= 1 << 14, "twice a triangle's area within the reach fits 31 bits");

// One corner of each lane's face as the vertex stage leaves it.
struct TCornerLanes {
    VI X, Y;        // snapped window position (where Mask is 0)
    VI Mask;        // ClipMask
    VF Window[4];   // x, y, z and 1/w
    VF S, T, LightS, LightT;  // read only where some lane's face is whole
};

// Corner `corner` of the faces from `at` on, through the vertex stage's
// arithmetic of TransformPoint, ClipMask and PlaceInWindow in the same
// order, lane by lane.
HWY_INLINE void PlaceCorner(const TFaceLanes& faces, size_t at, int corner, const TMatrix4& m,
                            const TViewport& viewport, TCornerLanes& lanes)
{
    const DF df;
    const DI di;
    const VF point[3] = {hn::LoadU(df, faces.X[corner].data() + at), hn::LoadU(df, faces.Y[corner].data() + at),
                         hn::LoadU(df, faces.Z[corner].data() + at)};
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
    lanes.Mask = hn::Zero(di);
    for (int plane = 0; plane < 6; ++plane)
        lanes.Mask = hn::Or(lanes.Mask, hn::IfThenElseZero(hn::RebindMask(di, beyond[plane]), hn::Set(di, 1 << plane)));
    const VF oneOverW = hn::Div(hn::Set(df, 1.0f), w);
    for (int axis = 0; axis < 3; ++axis)
        lanes.Window[axis] = hn::Add(hn::Mul(hn::Mul(clip[axis], oneOverW), hn::Set(df, viewport.Scale[axis])),
                                     hn::Set(df, viewport.Translate[axis]));
    lanes.Window[3] = oneOverW;
    auto snapped = [&](int axis) {
        return RoundLanes(
            hn::Mul(hn::Sub(lanes.Window[axis], hn::Set(df, 0.5f)), hn::Set(df, float{SubpixelsPerPixel})));
    };
    lanes.X = snapped(0);
    lanes.Y = snapped(1);
}

HWY_INLINE MI NotAbove(VI a, VI b)
{
    return hn::Not(hn::Gt(a, b));
}

// A triangle's set-up in lanes, each field a vector, to be handed out lane
// by lane.
struct TSetUpLanes {
    HWY_ALIGN int32_t Left[MaxLanes], Right[MaxLanes], Bottom[MaxLanes], Top[MaxLanes];
    HWY_ALIGN int32_t Small[MaxLanes], Covered[MaxLanes];
    HWY_ALIGN int32_t C[3][MaxLanes], DcDx[3][MaxLanes], DcDy[3][MaxLanes];
    HWY_ALIGN float Planes[6][3][MaxLanes];  // Z, W, S, T, LightS, LightT: A0, DaDx, DaDy
    HWY_ALIGN float Dx01[MaxLanes], Dy01[MaxLanes], Dx20[MaxLanes], Dy20[MaxLanes], X0[MaxLanes], Y0[MaxLanes];
    HWY_ALIGN float OneOverW[3][MaxLanes];

    void Fill(size_t lane, TRasterTriangle& tri) const
    {
        tri.Left = Left[lane];
        tri.Right = Right[lane];
        tri.Bottom = Bottom[lane];
        tri.Top = Top[lane];
        tri.Small = Small[lane] != 0;
        tri.Covered = static_cast<uint16_t>(Covered[lane]);
        tri.Wide = false;  // no edge reaches 32 bits within VectorReach
        for (int k = 0; k < 3; ++k) {
            tri.C[k] = C[k][lane];
            tri.DcDx[k] = DcDx[k][lane];
            tri.DcDy[k] = DcDy[k][lane];
            tri.OneOverW[k] = OneOverW[k][lane];
        }
        TPlaneEquation* planes[6] = {&tri.Z, &tri.W, &tri.S, &tri.T, &tri.LightS, &tri.LightT};
        for (int p = 0; p < 6; ++p)
            *planes[p] = {Planes[p][0][lane], Planes[p][1][lane], Planes[p][2][lane]};
        tri.Dx01 = Dx01[lane];
        tri.Dy01 = Dy01[lane];
        tri.Dx20 = Dx20[lane];
        tri.Dy20 = Dy20[lane];
        tri.X0 = X0[lane];
        tri.Y0 = Y0[lane];
    }
};

// The planes of a triangle whose corners are `v` after set-up's swap: the
// arithmetic of SetUpTriangle, LinearPlane and PerspectivePlane.
HWY_INLINE void SetUpPlanes(const TCornerLanes* const v[3], TSetUpLanes& out)
{
    const DF df;
    const VF dx01 = hn::Sub(v[0]->Window[0], v[1]->Window[0]), dy01 = hn::Sub(v[0]->Window[1], v[1]->Window[1]);
    const VF dx20 = hn::Sub(v[2]->Window[0], v[0]->Window[0]), dy20 = hn::Sub(v[2]->Window[1], v[0]->Window[1]);
    const VF oneOverArea = hn::Div(hn::Set(df, 1.0f), hn::Sub(hn::Mul(dx01, dy20), hn::Mul(dy01, dx20)));
    const VF scaledDx01 = hn::Mul(dx01, oneOverArea), scaledDy01 = hn::Mul(dy01, oneOverArea);
    const VF scaledDx20 = hn::Mul(dx20, oneOverArea), scaledDy20 = hn::Mul(dy20, oneOverArea);
    const VF half = hn::Set(df, 0.5f);
    const VF x0 = hn::Sub(v[0]->Window[0], half), y0 = hn::Sub(v[0]->Window[1], half);
    hn::Store(scaledDx01, df, out.Dx01);
    hn::Store(scaledDy01, df, out.Dy01);
    hn::Store(scaledDx20, df, out.Dx20);
    hn::Store(scaledDy20, df, out.Dy20);
    hn::Store(x0, df, out.X0);
    hn::Store(y0, df, out.Y0);
    auto linear = [&](VF a0, VF a1, VF a2, float* plane[3]) {
        const VF da01 = hn::Sub(a0, a1), da20 = hn::Sub(a2, a0);
        const VF dadx = hn::Sub(hn::Mul(da01, scaledDy20), hn::Mul(da20, scaledDy01));
        const VF dady = hn::Sub(hn::Mul(da20, scaledDx01), hn::Mul(da01, scaledDx20));
        hn::Store(hn::Sub(a0, hn::Add(hn::Mul(dadx, x0), hn::Mul(dady, y0))), df, plane[0]);
        hn::Store(dadx, df, plane[1]);
        hn::Store(dady, df, plane[2]);
    };
    auto plane = [&](int p, VF a0, VF a1, VF a2) {
        float* at[3] = {out.Planes[p][0], out.Planes[p][1], out.Planes[p][2]};
        linear(a0, a1, a2, at);
    };
    const VF w0 = v[0]->Window[3], w1 = v[1]->Window[3], w2 = v[2]->Window[3];
    hn::Store(w0, df, out.OneOverW[0]);
    hn::Store(w1, df, out.OneOverW[1]);
    hn::Store(w2, df, out.OneOverW[2]);
    plane(0, v[0]->Window[2], v[1]->Window[2], v[2]->Window[2]);
    plane(1, w0, w1, w2);
    auto perspective = [&](int p, VF TCornerLanes::*value) {
        plane(p, hn::Mul(v[0]->*value, w0), hn::Mul(v[1]->*value, w1), hn::Mul(v[2]->*value, w2));
    };
    perspective(2, &TCornerLanes::S);
    perspective(3, &TCornerLanes::T);
    perspective(4, &TCornerLanes::LightS);
    perspective(5, &TCornerLanes::LightT);
}

// Triangle (a, b, c) of the lanes, all of whose corners lie inside the view
// within VectorReach, set up as SetUpTriangle sets it up: kept where it
// faces the eye (its corners counter-clockwise), its box holds a pixel of
// the view and, for a small triangle, it covers a pixel centre of its box
// (SmallCoverage's steps). Returns where it is kept.
HWY_INLINE MI SetUpLanes(const TCornerLanes& a, const TCornerLanes& b, const TCornerLanes& c, int pixels,
                         TSetUpLanes& out)
{
    const DI di;
    const VI zero = hn::Zero(di), one = hn::Set(di, 1);
    const VI area = hn::Sub(hn::Mul(hn::Sub(a.X, b.X), hn::Sub(c.Y, a.Y)), hn::Mul(hn::Sub(c.X, a.X), hn::Sub(a.Y, b.Y)));
    MI keeps = hn::Lt(area, zero);
    if (hn::AllFalse(di, keeps))
        return keeps;
    // Set-up swaps the first two corners of a front-facing triangle.
    const TCornerLanes* const v[3] = {&b, &a, &c};
    const VI x[3] = {b.X, a.X, c.X}, y[3] = {b.Y, a.Y, c.Y};
    const VI minX = hn::Min(hn::Min(x[0], x[1]), x[2]), maxX = hn::Max(hn::Max(x[0], x[1]), x[2]);
    const VI minY = hn::Min(hn::Min(y[0], y[1]), y[2]), maxY = hn::Max(hn::Max(y[0], y[1]), y[2]);
    const VI last = hn::Set(di, pixels - 1);
    const VI left = hn::Max(hn::ShiftRight<SubpixelBits>(minX), zero);
    const VI right = hn::Min(hn::ShiftRight<SubpixelBits>(hn::Sub(maxX, one)), last);
    const VI bottom = hn::Max(hn::ShiftRight<SubpixelBits>(minY), zero);
    const VI top = hn::Min(hn::ShiftRight<SubpixelBits>(hn::Sub(maxY, one)), last);
    keeps = hn::And(keeps, hn::And(NotAbove(left, right), NotAbove(bottom, top)));
    if (hn::AllFalse(di, keeps))
        return keeps;
    const VI width = hn::Sub(right, left), height = hn::Sub(top, bottom);
    const VI beforeSmall = hn::Set(di, SmallSide - 1);
    const VI two = hn::Set(di, 2), three = hn::Set(di, 3);
    const MI small = hn::And(
        hn::And(hn::And(NotAbove(width, beforeSmall), NotAbove(height, beforeSmall)),
                hn::And(NotAbove(hn::ShiftLeft<SubpixelBits>(hn::Sub(left, two)), minX),
                        NotAbove(maxX, hn::ShiftLeft<SubpixelBits>(hn::Add(right, three))))),
        hn::And(NotAbove(hn::ShiftLeft<SubpixelBits>(hn::Sub(bottom, two)), minY),
                NotAbove(maxY, hn::ShiftLeft<SubpixelBits>(hn::Add(top, three)))));
    // The edges, and the small ones' edges at their box's pixel centres,
    // row by row: bit j SmallSide + i for pixel (left + i, bottom + j). A
    // lane whose box is smaller than the lanes' largest tests pixel centres
    // beyond its box too: none of those is inside a triangle whose corners
    // all lie in the view, so its bits are those of its box alone.
    VI rowEdge[3], across[3], up[3];
    for (int k = 0; k < 3; ++k) {
        const int next = k == 2 ? 0 : k + 1;
        const VI dcdx = hn::Sub(y[k], y[next]), dcdy = hn::Sub(x[k], x[next]);
        VI edge = hn::Sub(hn::Mul(dcdx, x[k]), hn::Mul(dcdy, y[k]));
        // Top-left rule: pixels exactly on a left or top edge are inside.
        const MI topLeft = hn::Or(hn::Lt(dcdx, zero), hn::And(hn::Eq(dcdx, zero), hn::Gt(dcdy, zero)));
        edge = hn::Add(edge, hn::IfThenElseZero(topLeft, one));
        hn::Store(edge, di, out.C[k]);
        hn::Store(dcdx, di, out.DcDx[k]);
        hn::Store(dcdy, di, out.DcDy[k]);
        across[k] = hn::ShiftLeft<SubpixelBits>(dcdx);
        up[k] = hn::ShiftLeft<SubpixelBits>(dcdy);
        rowEdge[k] = hn::Sub(hn::Add(edge, hn::Mul(up[k], bottom)), hn::Mul(across[k], left));
    }
    const MI tested = hn::And(keeps, small);
    VI covered = zero;
    if (!hn::AllFalse(di, tested)) {
        const int rows = hn::GetLane(hn::MaxOfLanes(di, hn::IfThenElseZero(tested, height)));
        const int columns = hn::GetLane(hn::MaxOfLanes(di, hn::IfThenElseZero(tested, width)));
        for (int j = 0; j <= rows; ++j) {
            VI edge[3] = {rowEdge[0], rowEdge[1], rowEdge[2]};
            for (int i = 0; i <= columns; ++i) {
                const MI inside = hn::And(hn::And(hn::Gt(edge[0], zero), hn::Gt(edge[1], zero)), hn::Gt(edge[2], zero));
                covered = hn::Or(covered, hn::IfThenElseZero(inside, hn::Set(di, 1 << (j * SmallSide + i))));
                for (int k = 0; k < 3; ++k)
                    edge[k] = hn::Sub(edge[k], across[k]);
            }
            for (int k = 0; k < 3; ++k)
                rowEdge[k] = hn::Add(rowEdge[k], up[k]);
        }
        covered = hn::IfThenElseZero(tested, covered);
        keeps = hn::AndNot(hn::And(tested, hn::Eq(covered, zero)), keeps);
        if (hn::AllFalse(di, keeps))
            return keeps;
    }
    hn::Store(left, di, out.Left);
    hn::Store(right, di, out.Right);
    hn::Store(bottom, di, out.Bottom);
    hn::Store(top, di, out.Top);
    hn::Store(hn::VecFromMask(di, small), di, out.Small);
    hn::Store(covered, di, out.Covered);
    SetUpPlanes(v, out);
    return keeps;
}

// How far the box of a face's corners is widened before it is searched for
// pixel centres, in pixels: far more than a float's error in the corners
// clipping makes.
constexpr float ClipMargin = 1.0f / 8;

// Where a face reaching outside the view draws nothing for certain: all its
// corners lie before the eye (w > 0), so what clipping leaves of it lies
// within the box of its corners' window positions, and that box, widened
// by ClipMargin, holds no pixel centre of the view.
HWY_INLINE MI ClippedAway(const TCornerLanes corner[4], MI triangle, int pixels)
{
    const DF df;
    const DI di;
    const VF huge = hn::Set(df, 1e30f);
    auto mask = [&](hn::Mask<DF> m) { return hn::RebindMask(di, m); };
    MI ahead = hn::Eq(hn::Zero(di), hn::Zero(di));
    VF low[2] = {huge, huge}, high[2] = {hn::Neg(huge), hn::Neg(huge)};
    for (int k = 0; k < 4; ++k) {
        const MI counted = k == 3 ? hn::Not(triangle) : hn::Eq(hn::Zero(di), hn::Zero(di));
        const TCornerLanes& c = corner[k];
        const MI finite = mask(hn::And(hn::And(hn::Gt(c.Window[3], hn::Zero(df)), hn::Lt(c.Window[3], huge)),
                                       hn::And(hn::Lt(hn::Abs(c.Window[0]), huge), hn::Lt(hn::Abs(c.Window[1]), huge))));
        ahead = hn::And(ahead, hn::Or(finite, hn::Not(counted)));
        for (int axis = 0; axis < 2; ++axis) {
            const VF at = hn::IfThenElse(hn::RebindMask(df, hn::And(counted, finite)), c.Window[axis], low[axis]);
            low[axis] = hn::Min(low[axis], at);
            high[axis] = hn::Max(high[axis], hn::IfThenElse(hn::RebindMask(df, hn::And(counted, finite)),
                                                            c.Window[axis], high[axis]));
        }
    }
    // The pixel centres px + 0.5 within [low - margin, high + margin].
    const VF beforeCentre = hn::Set(df, ClipMargin + 0.5f), afterCentre = hn::Set(df, ClipMargin - 0.5f);
    MI none = hn::FirstN(di, 0);
    for (int axis = 0; axis < 2; ++axis) {
        const VF first = hn::Max(hn::Ceil(hn::Sub(low[axis], beforeCentre)), hn::Zero(df));
        const VF last = hn::Min(hn::Floor(hn::Add(high[axis], afterCentre)), hn::Set(df, static_cast<float>(pixels - 1)));
        none = hn::Or(none, mask(hn::Gt(first, last)));
    }
    return hn::And(ahead, none);
}

// The surface and lightmap coordinates of corner `corner` of the faces
// from `at` on.
HWY_INLINE void ReadCoordinates(const TFaceLanes& faces, size_t at, int corner, TCornerLanes& lanes)
{
    const DF df;
    lanes.S = hn::LoadU(df, faces.S[corner].data() + at);
    lanes.T = hn::LoadU(df, faces.T[corner].data() + at);
    lanes.LightS = hn::LoadU(df, faces.LightS[corner].data() + at);
    lanes.LightT = hn::LoadU(df, faces.LightT[corner].data() + at);
}

// The verdicts on faces [at, at + lanes) and the triangles of the whole
// ones; `active`: the lanes to look at.
HWY_INLINE void SetUpLanesOfFaces(const TFaceLanes& faces, size_t at, MI active, const TMatrix4& clipFromWorld,
                                  const TViewport& viewport, int pixels, VI& verdicts, TSetUpLanes setUp[2])
{
    const DI di;
    const VI zero = hn::Zero(di);
    const VI reach = hn::Set(di, VectorReach), nearReach = hn::Set(di, -VectorReach);
    const MI triangle = hn::RebindMask(di, hn::Ne(hn::LoadU(di, faces.IsTriangle.data() + at), zero));
    TCornerLanes corner[4];
    for (int k = 0; k < 4; ++k)
        PlaceCorner(faces, at, k, clipFromWorld, viewport, corner[k]);
    VI all = corner[0].Mask, any = corner[0].Mask;
    MI near = hn::Eq(zero, zero);
    for (int k = 0; k < 4; ++k) {
        // A triangle face has no fourth corner.
        const TCornerLanes& c = corner[k];
        const MI counted = k == 3 ? hn::Not(triangle) : hn::Eq(zero, zero);
        all = hn::And(all, hn::IfThenElse(counted, c.Mask, all));
        any = hn::Or(any, hn::IfThenElseZero(counted, c.Mask));
        const MI inReach = hn::And(hn::And(NotAbove(nearReach, c.X), NotAbove(c.X, reach)),
                                   hn::And(NotAbove(nearReach, c.Y), NotAbove(c.Y, reach)));
        near = hn::And(near, hn::Or(inReach, hn::Not(counted)));
    }
    const MI outside = hn::Not(hn::Eq(all, zero));
    // Inside no plane's far side: reaching outside the view, or whole but
    // beyond the reach of 32 bits, or whole.
    const MI inside = hn::Not(outside);
    const MI crossing = hn::And(inside, hn::Not(hn::Eq(any, zero)));
    const MI far = hn::AndNot(near, inside);
    const MI whole = hn::And(active, hn::AndNot(hn::Or(crossing, far), inside));
    const MI clipped = hn::Or(far, hn::AndNot(ClippedAway(corner, triangle, pixels), crossing));
    verdicts = hn::IfThenElseZero(clipped, hn::Set(di, FaceClipped));
    if (hn::AllFalse(di, whole))
        return;
    for (int k = 0; k < 4; ++k)
        ReadCoordinates(faces, at, k, corner[k]);
    const MI firstKept = hn::And(whole, SetUpLanes(corner[0], corner[1], corner[2], pixels, setUp[0]));
    const MI secondKept =
        hn::AndNot(triangle, hn::And(whole, SetUpLanes(corner[0], corner[2], corner[3], pixels, setUp[1])));
    verdicts = hn::Or(verdicts, hn::Or(hn::IfThenElseZero(firstKept, hn::Set(di, FaceFirstTriangle)),
                                       hn::IfThenElseZero(secondKept, hn::Set(di, FaceSecondTriangle))));
}

void SetUpFaces(const TFaceLanes& faces, const std::vector<uint64_t>& shown, const TMatrix4& clipFromWorld,
                int pixels, TFaceSetUpSink& sink)
{
    const DI di;
    const size_t lanes = hn::Lanes(di);
    const uint64_t laneBits = lanes == 64 ? ~uint64_t{0} : (uint64_t{1} << lanes) - 1;
    const TViewport viewport = SquareViewport(pixels);
    HWY_ALIGN int32_t laneBit[MaxLanes];
    for (size_t k = 0; k < MaxLanes; ++k)
        laneBit[k] = 1 << k;
    const VI bitOfLane = hn::Load(di, laneBit);
    HWY_ALIGN int32_t verdict[MaxLanes];
    TSetUpLanes setUp[2] = {};
    const size_t words = std::min(shown.size(), (faces.Count + 63) / 64);
    for (size_t word = 0; word < words; ++word) {
        uint64_t bits = shown[word];
        if (faces.Count < (word + 1) * 64)
            bits &= (uint64_t{1} << (faces.Count - word * 64)) - 1;
        while (bits != 0) {
            // The lanes' run of faces that holds the next shown one.
            const size_t start = static_cast<size_t>(__builtin_ctzll(bits)) / lanes * lanes;
            const uint64_t run = bits >> start & laneBits;
            bits &= ~(laneBits << start);
            const size_t at = word * 64 + start;
            const MI active = hn::Ne(hn::And(hn::Set(di, static_cast<int32_t>(run)), bitOfLane), hn::Zero(di));
            VI verdicts;
            SetUpLanesOfFaces(faces, at, active, clipFromWorld, viewport, pixels, verdicts, setUp);
            hn::Store(verdicts, di, verdict);
            for (uint64_t left = run; left != 0; left &= left - 1) {
                const auto lane = static_cast<size_t>(__builtin_ctzll(left));
                if (verdict[lane] == FaceDropped)
                    continue;
                sink.Face(at + lane, static_cast<uint8_t>(verdict[lane]));
                for (int t = 0; t < 2; ++t)
                    if ((verdict[lane] & (FaceFirstTriangle << t)) != 0)
                        setUp[t].Fill(lane, sink.KeptTriangle());
            }
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace face_setup
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace face_setup {
HWY_EXPORT(SetUpFaces);
}  // namespace face_setup

TFaceLanes LayFacesInLanes(const std::vector<TSceneFace>& faces)
{
    TFaceLanes lanes;
    lanes.Count = faces.size();
    const size_t padded = (faces.size() + 63) / 64 * 64;
    for (int k = 0; k < 4; ++k)
        for (auto* values : {&lanes.X[k], &lanes.Y[k], &lanes.Z[k], &lanes.S[k], &lanes.T[k], &lanes.LightS[k],
                             &lanes.LightT[k]})
            values->assign(padded, 0.0f);
    lanes.IsTriangle.assign(padded, 0);
    for (size_t i = 0; i < faces.size(); ++i) {
        const TSceneFace& face = faces[i];
        lanes.IsTriangle[i] = face.CornerCount == 3 ? -1 : 0;
        for (int k = 0; k < face.CornerCount; ++k) {
            lanes.X[k][i] = face.Corners[k].x;
            lanes.Y[k][i] = face.Corners[k].y;
            lanes.Z[k][i] = face.Corners[k].z;
            lanes.S[k][i] = face.SurfaceS[k];
            lanes.T[k][i] = face.SurfaceT[k];
            lanes.LightS[k][i] = face.LightS[k];
            lanes.LightT[k][i] = face.LightT[k];
        }
    }
    return lanes;
}

void SetUpFaces(TPixelCode code, const TFaceLanes& faces, const std::vector<uint64_t>& shown,
                const TMatrix4& clipFromWorld, int pixels, TFaceSetUpSink& sink)
{
    if (pixels > MostVectorSetUpPixels) {
        ForEachShownFace(shown, faces.Count, [&](size_t face) { sink.Face(face, FaceClipped); });
        return;
    }
    if (code == TPixelCode::Plain)
        return face_setup::HWY_STATIC_DISPATCH(SetUpFaces)(faces, shown, clipFromWorld, pixels, sink);
    HWY_DYNAMIC_DISPATCH(face_setup::SetUpFaces)(faces, shown, clipFromWorld, pixels, sink);
}
#endif  // HWY_ONCE
