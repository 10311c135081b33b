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

// A corner of each lane's triangle as set-up reads it.
struct TSetUpCorner {
    VI X, Y;        // snapped window position
    VF Window[4];   // x, y, z and 1/w
    VF S, T, LightS, LightT;  // read only where some lane's triangle is set up
};

// One corner of each lane's face as the vertex stage leaves it (its window
// position meant only where Mask is 0).
struct TCornerLanes : TSetUpCorner {
    VI Mask;     // ClipMask
    VF Clip[4];  // clip coordinates
};

// The window position of corners from their clip coordinates, as
// PlaceInWindow works it out, and where set-up snaps it.
HWY_INLINE void PlaceInWindow(const VF clip[4], const TViewport& viewport, TSetUpCorner& lanes)
{
    const DF df;
    const VF oneOverW = hn::Div(hn::Set(df, 1.0f), clip[3]);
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

// The lanes' points through the vertex stage's arithmetic of
// TransformPoint, ClipMask and PlaceInWindow in the same order, lane by
// lane.
HWY_INLINE void PlacePoints(const VF point[3], const TMatrix4& m, const TViewport& viewport, TCornerLanes& lanes)
{
    const DF df;
    const DI di;
    VF* clip = lanes.Clip;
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
    PlaceInWindow(clip, viewport, lanes);
}

// Corner `corner` of the faces from `at` on, placed.
HWY_INLINE void PlaceCorner(const TFaceLanes& faces, size_t at, int corner, const TMatrix4& m,
                            const TViewport& viewport, TCornerLanes& lanes)
{
    const DF df;
    const VF point[3] = {hn::LoadU(df, faces.X[corner].data() + at), hn::LoadU(df, faces.Y[corner].data() + at),
                         hn::LoadU(df, faces.Z[corner].data() + at)};
    PlacePoints(point, m, viewport, lanes);
}

HWY_INLINE MI NotAbove(VI a, VI b)
{
    return hn::Not(hn::Gt(a, b));
}

// Where the corners' snapped positions lie within VectorReach.
HWY_INLINE MI InReach(const TSetUpCorner& c)
{
    const DI di;
    const VI reach = hn::Set(di, VectorReach), nearReach = hn::Set(di, -VectorReach);
    return hn::And(hn::And(NotAbove(nearReach, c.X), NotAbove(c.X, reach)),
                   hn::And(NotAbove(nearReach, c.Y), NotAbove(c.Y, reach)));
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
    // The lightmap's planes are worked out: some face of the scene lays its
    // lightmap by coordinates of its own (only such a face's are read).
    bool LightPlanes = true;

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
        for (int p = 0; p < (LightPlanes ? 6 : 4); ++p)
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
HWY_INLINE void SetUpPlanes(const TSetUpCorner* const v[3], TSetUpLanes& out)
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
    auto perspective = [&](int p, VF TSetUpCorner::*value) {
        plane(p, hn::Mul(v[0]->*value, w0), hn::Mul(v[1]->*value, w1), hn::Mul(v[2]->*value, w2));
    };
    perspective(2, &TSetUpCorner::S);
    perspective(3, &TSetUpCorner::T);
    if (!out.LightPlanes)
        return;
    perspective(4, &TSetUpCorner::LightS);
    perspective(5, &TSetUpCorner::LightT);
}

// Triangle (a, b, c) of lanes `active`, all of whose corners lie inside the
// view (to a float's rounding) within VectorReach, set up as SetUpTriangle
// sets it up: kept where it faces the eye (its corners counter-clockwise),
// its box holds a pixel of the view and, for a small triangle, it covers a
// pixel centre of its box (SmallCoverage's steps). Returns where it is
// kept.
HWY_INLINE MI SetUpLanes(const TSetUpCorner& a, const TSetUpCorner& b, const TSetUpCorner& c, int pixels,
                         MI active, TSetUpLanes& out)
{
    const DI di;
    const VI zero = hn::Zero(di), one = hn::Set(di, 1);
    const VI area = hn::Sub(hn::Mul(hn::Sub(a.X, b.X), hn::Sub(c.Y, a.Y)), hn::Mul(hn::Sub(c.X, a.X), hn::Sub(a.Y, b.Y)));
    MI keeps = hn::And(active, hn::Lt(area, zero));
    if (hn::AllFalse(di, keeps))
        return keeps;
    // Set-up swaps the first two corners of a front-facing triangle.
    const TSetUpCorner* const v[3] = {&b, &a, &c};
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
    // all lie in the view (those clipping makes lie on its edges, to a
    // float's rounding), so its bits are those of its box alone.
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
HWY_INLINE MI ClippedAway(const TCornerLanes corner[4], int pixels)
{
    const DF df;
    const DI di;
    const VF huge = hn::Set(df, 1e30f);
    auto mask = [&](hn::Mask<DF> m) { return hn::RebindMask(di, m); };
    MI ahead = hn::Eq(hn::Zero(di), hn::Zero(di));
    VF low[2] = {huge, huge}, high[2] = {hn::Neg(huge), hn::Neg(huge)};
    for (int k = 0; k < 4; ++k) {
        const TCornerLanes& c = corner[k];
        const MI finite = mask(hn::And(hn::And(hn::Gt(c.Window[3], hn::Zero(df)), hn::Lt(c.Window[3], huge)),
                                       hn::And(hn::Lt(hn::Abs(c.Window[0]), huge), hn::Lt(hn::Abs(c.Window[1]), huge))));
        ahead = hn::And(ahead, finite);
        for (int axis = 0; axis < 2; ++axis) {
            const VF at = hn::IfThenElse(hn::RebindMask(df, finite), c.Window[axis], low[axis]);
            low[axis] = hn::Min(low[axis], at);
            high[axis] = hn::Max(high[axis], hn::IfThenElse(hn::RebindMask(df, finite), c.Window[axis], high[axis]));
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
    lanes.LightS = faces.AnyOwnLightCoordinates ? hn::LoadU(df, faces.LightS[corner].data() + at) : lanes.S;
    lanes.LightT = faces.AnyOwnLightCoordinates ? hn::LoadU(df, faces.LightT[corner].data() + at) : lanes.T;
}

// How many triangles clipping a triangle by one plane may leave, by how
// many of its corners lie beyond it: none, one triangle; one, a fan of
// two; two, one; all three, none.
HWY_INLINE VI FanCount(MI a, MI b, MI c)
{
    const DI di;
    const VI one = hn::Set(di, 1);
    const VI beyond = hn::Add(hn::Add(hn::IfThenElseZero(a, one), hn::IfThenElseZero(b, one)), hn::IfThenElseZero(c, one));
    return hn::IfThenElse(hn::Eq(beyond, one), hn::Set(di, 2), hn::IfThenElseZero(hn::Lt(beyond, hn::Set(di, 3)), one));
}

// The triangles that clipping a face reaching across the one plane `plane`
// (its bit in ClipMask) may leave: those of ClippedQuadSplit's two
// triangles (a triangle face's one triangle, its corners 0, 1, 2 = 3, the
// first).
HWY_INLINE VI ClippedFanCount(const TCornerLanes corner[4], MI triangle, VI plane)
{
    const DI di;
    MI beyond[4];
    for (int k = 0; k < 4; ++k)
        beyond[k] = hn::Ne(hn::And(corner[k].Mask, plane), hn::Zero(di));
    return hn::Add(FanCount(beyond[0], beyond[1], beyond[3]),
                   hn::IfThenZeroElse(triangle, FanCount(beyond[1], beyond[2], beyond[3])));
}

// The verdicts on faces [at, at + lanes) and the triangles of the whole
// ones; `active`: the lanes to look at. `places`: for each face to be
// clipped in the vectors, how many triangles clipping may leave of it.
HWY_INLINE void SetUpLanesOfFaces(const TFaceLanes& faces, size_t at, MI active, const TMatrix4& clipFromWorld,
                                  const TViewport& viewport, int pixels, VI& verdicts, VI& places,
                                  TSetUpLanes setUp[2])
{
    const DF df;
    const DI di;
    const VI zero = hn::Zero(di);
    const MI triangle = hn::RebindMask(di, hn::Ne(hn::LoadU(di, faces.IsTriangle.data() + at), zero));
    TCornerLanes corner[4];
    for (int k = 0; k < 4; ++k)
        PlaceCorner(faces, at, k, clipFromWorld, viewport, corner[k]);
    VI all = corner[0].Mask, any = corner[0].Mask;
    MI near = hn::Eq(zero, zero);
    for (int k = 0; k < 4; ++k) {
        all = hn::And(all, corner[k].Mask);
        any = hn::Or(any, corner[k].Mask);
        near = hn::And(near, InReach(corner[k]));
    }
    // Not wholly beyond one plane (the others are dropped): reaching across
    // some, those of them that may draw; or inside them all, but beyond the
    // reach of 32 bits (no finite number, in practice); or whole.
    const MI inside = hn::And(active, hn::Eq(all, zero));
    const MI crossing = hn::And(inside, hn::Not(hn::Eq(any, zero)));
    const MI far = hn::AndNot(hn::Or(near, crossing), inside);
    const MI whole = hn::AndNot(hn::Or(crossing, far), inside);
    MI mayDraw = hn::FirstN(di, 0), acrossOne = mayDraw;
    places = zero;
    if (!hn::AllFalse(di, crossing)) {
        mayDraw = hn::AndNot(ClippedAway(corner, pixels), crossing);
        // Across one plane, with clip coordinates far enough from a float's
        // end that the planes' distances are numbers too: clipped in the
        // vectors; across more, one at a time.
        MI finite = hn::Eq(hn::And(any, hn::Sub(any, hn::Set(di, 1))), zero);
        for (int k = 0; k < 4; ++k)
            for (int axis = 0; axis < 4; ++axis)
                finite = hn::And(finite, hn::RebindMask(di, hn::Lt(hn::Abs(corner[k].Clip[axis]), hn::Set(df, 1e30f))));
        acrossOne = hn::And(mayDraw, finite);
        places = hn::IfThenElseZero(acrossOne, ClippedFanCount(corner, triangle, any));
    }
    verdicts = hn::IfThenElseZero(hn::Or(far, hn::AndNot(acrossOne, mayDraw)), hn::Set(di, FaceClipped));
    if (hn::AllFalse(di, whole))
        return;
    for (int k = 0; k < 4; ++k)
        ReadCoordinates(faces, at, k, corner[k]);
    const MI firstKept = SetUpLanes(corner[0], corner[1], corner[2], pixels, whole, setUp[0]);
    const MI secondKept = SetUpLanes(corner[0], corner[2], corner[3], pixels, hn::AndNot(triangle, whole), setUp[1]);
    verdicts = hn::Or(verdicts, hn::Or(hn::IfThenElseZero(firstKept, hn::Set(di, FaceFirstTriangle)),
                                       hn::IfThenElseZero(secondKept, hn::Set(di, FaceSecondTriangle))));
}

// ---- Faces clipped by one plane, several at a time ----

// `out` becomes each lane's `yes` corner where `pick`, its `no` corner
// elsewhere (`out` may be `no`). Field by field: whole corners are hundreds
// of bytes, not worth copying.
HWY_INLINE void PickCorner(MI pick, const TSetUpCorner& yes, const TSetUpCorner& no, TSetUpCorner& out)
{
    const auto f = hn::RebindMask(DF(), pick);
    out.X = hn::IfThenElse(pick, yes.X, no.X);
    out.Y = hn::IfThenElse(pick, yes.Y, no.Y);
    for (int k = 0; k < 4; ++k)
        out.Window[k] = hn::IfThenElse(f, yes.Window[k], no.Window[k]);
    out.S = hn::IfThenElse(f, yes.S, no.S);
    out.T = hn::IfThenElse(f, yes.T, no.T);
    out.LightS = hn::IfThenElse(f, yes.LightS, no.LightS);
    out.LightT = hn::IfThenElse(f, yes.LightT, no.LightT);
}

HWY_INLINE TSetUpCorner Picked(MI pick, const TSetUpCorner& yes, const TSetUpCorner& no)
{
    TSetUpCorner c;
    PickCorner(pick, yes, no, c);
    return c;
}

HWY_INLINE void Pick(MI pick, const TSetUpCorner& yes, TSetUpCorner& into)
{
    PickCorner(pick, yes, into, into);
}

// Corner `corner` of the faces `index`, placed, with its coordinates.
HWY_INLINE void GatherCorner(const TFaceLanes& faces, VI index, int corner, const TMatrix4& m,
                             const TViewport& viewport, TCornerLanes& lanes)
{
    const DF df;
    const VF point[3] = {hn::GatherIndex(df, faces.X[corner].data(), index),
                         hn::GatherIndex(df, faces.Y[corner].data(), index),
                         hn::GatherIndex(df, faces.Z[corner].data(), index)};
    PlacePoints(point, m, viewport, lanes);
    lanes.S = hn::GatherIndex(df, faces.S[corner].data(), index);
    lanes.T = hn::GatherIndex(df, faces.T[corner].data(), index);
    lanes.LightS = hn::GatherIndex(df, faces.LightS[corner].data(), index);
    lanes.LightT = hn::GatherIndex(df, faces.LightT[corner].data(), index);
}

// The corner where the edge from `p` to `v` (distances dp and dv from the
// plane, of opposite sides) crosses it, as ClipTriangle makes it:
// interpolated from the corner nearer the plane, then placed.
HWY_INLINE TSetUpCorner Crossing(const TCornerLanes& p, const TCornerLanes& v, VF dp, VF dv,
                                 const TViewport& viewport)
{
    const DF df;
    const VF zero = hn::Zero(df);
    const VF denominator = hn::Sub(dv, dp);
    const auto vBeyond = hn::Lt(dv, zero);
    const auto fromV = hn::Or(hn::And(vBeyond, hn::Lt(hn::Neg(dv), dp)),
                              hn::AndNot(vBeyond, hn::Not(hn::Lt(hn::Neg(dp), dv))));
    const VF t = hn::IfThenElse(fromV, hn::Div(dv, denominator), hn::Div(hn::Neg(dp), denominator));
    auto lerp = [&](VF a, VF b) {
        const VF from = hn::IfThenElse(fromV, b, a), to = hn::IfThenElse(fromV, a, b);
        return hn::Add(from, hn::Mul(t, hn::Sub(to, from)));
    };
    VF clip[4];
    for (int k = 0; k < 4; ++k)
        clip[k] = lerp(p.Clip[k], v.Clip[k]);
    TSetUpCorner made;
    made.S = lerp(p.S, v.S);
    made.T = lerp(p.T, v.T);
    made.LightS = lerp(p.LightS, v.LightS);
    made.LightT = lerp(p.LightT, v.LightT);
    PlaceInWindow(clip, viewport, made);
    return made;
}

// Where the draw stage keeps triangle (a, b, c): FrontFacing in lanes.
HWY_INLINE MI FrontFacingLanes(const TSetUpCorner& a, const TSetUpCorner& b, const TSetUpCorner& c)
{
    const DF df;
    const VF ex = hn::Sub(a.Window[0], c.Window[0]), ey = hn::Sub(a.Window[1], c.Window[1]);
    const VF fx = hn::Sub(b.Window[0], c.Window[0]), fy = hn::Sub(b.Window[1], c.Window[1]);
    return hn::RebindMask(DI(), hn::Gt(hn::Sub(hn::Mul(ex, fy), hn::Mul(ey, fx)), hn::Zero(df)));
}

// Lane `lane` of corner lanes, as the one-at-a-time set-up reads a corner.
TRasterVertex VertexOfLane(const TSetUpCorner& c, size_t lane)
{
    const DF df;
    const DI di;
    HWY_ALIGN float values[8][hn::MaxLanes(df)];
    HWY_ALIGN int32_t fixed[2][hn::MaxLanes(di)];
    for (int k = 0; k < 4; ++k)
        hn::Store(c.Window[k], df, values[k]);
    hn::Store(c.S, df, values[4]);
    hn::Store(c.T, df, values[5]);
    hn::Store(c.LightS, df, values[6]);
    hn::Store(c.LightT, df, values[7]);
    hn::Store(c.X, di, fixed[0]);
    hn::Store(c.Y, di, fixed[1]);
    TRasterVertex v;
    for (int k = 0; k < 4; ++k) {
        v.Clip[k] = 0;
        v.Window[k] = values[k][lane];
    }
    v.S = values[4][lane];
    v.T = values[5][lane];
    v.LightS = values[6][lane];
    v.LightT = values[7][lane];
    v.Fixed[0] = fixed[0][lane];
    v.Fixed[1] = fixed[1][lane];
    return v;
}

// Faces that reach across one plane of the view, gathered until they fill
// the vectors, with the first of the places each took in the drawing order.
struct TClippedFaces {
    HWY_ALIGN int32_t Face[MaxLanes] = {};
    size_t Place[MaxLanes] = {};
    size_t Count = 0;
};

// Fan triangle (a, b, c) of the lanes `made` (in each lane's place `place`
// + `offset`), set up where the draw stage keeps it and it shows.
HWY_INLINE void SetUpFanTriangle(const TSetUpCorner& a, const TSetUpCorner& b, const TSetUpCorner& c, MI made,
                                 const TClippedFaces& clipped, VI offset, int pixels, TSetUpLanes& setUp,
                                 TFaceSetUpSink& sink)
{
    const DI di;
    const MI front = hn::And(made, FrontFacingLanes(a, b, c));
    const MI near = hn::And(hn::And(InReach(a), InReach(b)), InReach(c));
    const MI kept = SetUpLanes(a, b, c, pixels, hn::And(front, near), setUp);
    HWY_ALIGN int32_t keptLanes[MaxLanes], farLanes[MaxLanes], offsets[MaxLanes];
    hn::Store(hn::VecFromMask(di, kept), di, keptLanes);
    // Never met in practice: a corner the clipping placed out of the
    // vectors' reach goes to the one-at-a-time set-up.
    hn::Store(hn::VecFromMask(di, hn::AndNot(near, front)), di, farLanes);
    hn::Store(offset, di, offsets);
    for (size_t lane = 0; lane < clipped.Count; ++lane) {
        const size_t place = clipped.Place[lane] + static_cast<size_t>(offsets[lane]);
        if (keptLanes[lane] != 0) {
            setUp.Fill(lane, sink.FillPlace(place));
        } else if (farLanes[lane] != 0) {
            TRasterTriangle triangle;
            if (SetUpTriangle(VertexOfLane(a, lane), VertexOfLane(b, lane), VertexOfLane(c, lane), TCulling::Back,
                              pixels, triangle, true))
                sink.FillPlace(place) = triangle;
        }
    }
}

// Triangle (a, b, c) of the clipped faces, cut by the lanes' plane
// (distances da, db, dc) as ClipTriangle cuts it and fanned as the GL
// fans the polygon left, its one or two triangles set up into places
// `offset` and `offset` + 1 on from each face's first.
HWY_INLINE void ClipAndSetUp(const TCornerLanes& a, const TCornerLanes& b, const TCornerLanes& c, VF da, VF db,
                             VF dc, MI active, const TClippedFaces& clipped, VI offset, const TViewport& viewport,
                             int pixels, TSetUpLanes& setUp, TFaceSetUpSink& sink)
{
    const DF df;
    const DI di;
    const VF zero = hn::Zero(df);
    const MI oa = hn::RebindMask(di, hn::Lt(da, zero)), ob = hn::RebindMask(di, hn::Lt(db, zero)),
             oc = hn::RebindMask(di, hn::Lt(dc, zero));
    const MI ia = hn::Not(oa), ib = hn::Not(ob), ic = hn::Not(oc);
    // Which corners lie beyond: ABC, A__, _B_, __C, AB_, _BC, A_C.
    const MI onlyA = hn::And(oa, hn::And(ib, ic)), onlyB = hn::And(ob, hn::And(ia, ic)),
             onlyC = hn::And(oc, hn::And(ia, ib));
    const MI allButC = hn::And(hn::And(oa, ob), ic), allButA = hn::And(hn::And(ob, oc), ia),
             allButB = hn::And(hn::And(oa, oc), ib);
    const MI some = hn::And(active, hn::Not(hn::And(hn::And(oa, ob), oc)));
    // The crossings of edges AB, BC and CA, in the direction the clipping
    // walks them.
    const TSetUpCorner ab = Crossing(a, b, da, db, viewport);
    const TSetUpCorner bc = Crossing(b, c, db, dc, viewport);
    const TSetUpCorner ca = Crossing(c, a, dc, da, viewport);
    // The polygon left and its fan, by what lies beyond: none, (A, B, C);
    // A, [AB, B, C, CA]; B, [A, AB, BC, C]; C, [A, B, BC, CA]; A and B,
    // [BC, C, CA]; B and C, [A, AB, CA]; A and C, [AB, B, BC]. Its fan:
    // (v1, v2, v0), then (v2, v3, v0).
    TSetUpCorner first[3] = {Picked(hn::Or(hn::Or(onlyA, onlyC), allButB), b, a), Picked(onlyA, c, b),
                             Picked(hn::Or(onlyA, allButB), ab, c)};
    Pick(hn::Or(onlyB, allButA), ab, first[0]);
    Pick(allButC, c, first[0]);
    Pick(hn::Or(hn::Or(onlyB, onlyC), allButB), bc, first[1]);
    Pick(hn::Or(allButC, allButA), ca, first[1]);
    Pick(hn::Or(hn::Or(onlyB, onlyC), allButA), a, first[2]);
    Pick(allButC, bc, first[2]);
    SetUpFanTriangle(first[0], first[1], first[2], some, clipped, offset, pixels, setUp, sink);
    const MI two = hn::And(active, hn::Or(hn::Or(onlyA, onlyB), onlyC));
    if (hn::AllFalse(di, two))
        return;
    const TSetUpCorner second[3] = {Picked(onlyA, c, bc), Picked(onlyB, c, ca), Picked(onlyA, ab, a)};
    SetUpFanTriangle(second[0], second[1], second[2], two, clipped, hn::Add(offset, hn::Set(di, 1)), pixels, setUp,
                     sink);
}

// The clipped faces' triangles set up into their places.
void SetUpClippedFaces(const TFaceLanes& faces, const TClippedFaces& clipped, const TMatrix4& clipFromWorld,
                       const TViewport& viewport, int pixels, TSetUpLanes& setUp, TFaceSetUpSink& sink)
{
    const DF df;
    const DI di;
    const MI active = hn::FirstN(di, clipped.Count);
    const VI index = hn::IfThenElseZero(active, hn::Load(di, clipped.Face));
    const MI triangle = hn::Ne(hn::GatherIndex(di, faces.IsTriangle.data(), index), hn::Zero(di));
    TCornerLanes corner[4];
    for (int k = 0; k < 4; ++k)
        GatherCorner(faces, index, k, clipFromWorld, viewport, corner[k]);
    // The plane crossed, as coefficients of x, y, z and w.
    const VI plane = hn::Or(hn::Or(corner[0].Mask, corner[1].Mask), hn::Or(corner[2].Mask, corner[3].Mask));
    auto bit = [&](int b) { return hn::RebindMask(df, hn::Ne(hn::And(plane, hn::Set(di, 1 << b)), hn::Zero(di))); };
    const VF minus = hn::Set(df, -1.0f), plus = hn::Set(df, 1.0f), nought = hn::Zero(df);
    const VF coefficient[3] = {hn::IfThenElse(bit(0), minus, hn::IfThenElse(bit(1), plus, nought)),
                               hn::IfThenElse(bit(2), minus, hn::IfThenElse(bit(3), plus, nought)),
                               hn::IfThenElse(bit(4), plus, hn::IfThenElse(bit(5), minus, nought))};
    // Distances from it, summed as PlaneDistance sums them.
    VF distance[4];
    for (int k = 0; k < 4; ++k) {
        const VF* c = corner[k].Clip;
        distance[k] = hn::Add(hn::Add(hn::Add(hn::Mul(c[0], coefficient[0]), hn::Mul(c[1], coefficient[1])),
                                      hn::Mul(c[2], coefficient[2])),
                              hn::Mul(c[3], plus));
    }
    // ClippedQuadSplit's (0, 1, 3) and (1, 2, 3); a triangle face's
    // (0, 1, 2 = 3).
    ClipAndSetUp(corner[0], corner[1], corner[3], distance[0], distance[1], distance[3], active, clipped,
                 hn::Zero(di), viewport, pixels, setUp, sink);
    const MI quad = hn::AndNot(triangle, active);
    if (hn::AllFalse(di, quad))
        return;
    auto beyond = [&](VF d) { return hn::RebindMask(di, hn::Lt(d, hn::Zero(df))); };
    const VI firstFans = FanCount(beyond(distance[0]), beyond(distance[1]), beyond(distance[3]));
    ClipAndSetUp(corner[1], corner[2], corner[3], distance[1], distance[2], distance[3], quad, clipped, firstFans,
                 viewport, pixels, setUp, sink);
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
    HWY_ALIGN int32_t verdict[MaxLanes], places[MaxLanes];
    TSetUpLanes setUp[2] = {}, clippedSetUp = {};
    for (TSetUpLanes* lanesOut : {&setUp[0], &setUp[1], &clippedSetUp})
        lanesOut->LightPlanes = faces.AnyOwnLightCoordinates;
    TClippedFaces clipped;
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
            VI verdicts, placeCounts;
            SetUpLanesOfFaces(faces, at, active, clipFromWorld, viewport, pixels, verdicts, placeCounts, setUp);
            hn::Store(verdicts, di, verdict);
            hn::Store(placeCounts, di, places);
            // Only the faces that may draw, without a test a lane for the
            // many that do not (whichever they are is anyone's guess).
            HWY_ALIGN uint8_t toldBits[8] = {};
            hn::StoreMaskBits(di, hn::Ne(hn::Or(verdicts, placeCounts), hn::Zero(di)), toldBits);
            for (uint64_t left = toldBits[0]; left != 0; left &= left - 1) {
                const auto lane = static_cast<size_t>(__builtin_ctzll(left));
                if (places[lane] != 0) {
                    clipped.Face[clipped.Count] = static_cast<int32_t>(at + lane);
                    clipped.Place[clipped.Count] = sink.TakePlaces(at + lane, places[lane]);
                    if (++clipped.Count == lanes) {
                        SetUpClippedFaces(faces, clipped, clipFromWorld, viewport, pixels, clippedSetUp, sink);
                        clipped.Count = 0;
                    }
                    continue;
                }
                sink.Face(at + lane, static_cast<uint8_t>(verdict[lane]));
                for (int t = 0; t < 2; ++t)
                    if ((verdict[lane] & (FaceFirstTriangle << t)) != 0)
                        setUp[t].Fill(lane, sink.KeptTriangle());
            }
        }
    }
    if (clipped.Count != 0)
        SetUpClippedFaces(faces, clipped, clipFromWorld, viewport, pixels, clippedSetUp, sink);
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
    lanes.AnyOwnLightCoordinates =
        std::any_of(faces.begin(), faces.end(), [](const TSceneFace& face) { return !SharesCoordinates(face); });
    for (size_t i = 0; i < faces.size(); ++i) {
        const TSceneFace& face = faces[i];
        lanes.IsTriangle[i] = face.CornerCount == 3 ? -1 : 0;
        for (int lane = 0; lane < 4; ++lane) {
            const int k = std::min(lane, face.CornerCount - 1);
            lanes.X[lane][i] = face.Corners[k].x;
            lanes.Y[lane][i] = face.Corners[k].y;
            lanes.Z[lane][i] = face.Corners[k].z;
            lanes.S[lane][i] = face.SurfaceS[k];
            lanes.T[lane][i] = face.SurfaceT[k];
            lanes.LightS[lane][i] = face.LightS[k];
            lanes.LightT[lane][i] = face.LightT[k];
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
