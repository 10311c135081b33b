// Compiled once for each processor target Highway builds for (see
// HWY_DISABLED_TARGETS in raster/CMakeLists.txt: AVX2 and the portable
// fallback); the best the processor supports is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/pixel_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "raster/gl_arithmetic.h"
#include "raster/pixel_kernels.h"
#include "raster/vector_lanes-inl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>

HWY_BEFORE_NAMESPACE();
namespace pixel_kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using vector_lanes::HWY_NAMESPACE::DF;
using vector_lanes::HWY_NAMESPACE::DI;
using vector_lanes::HWY_NAMESPACE::DU;
using vector_lanes::HWY_NAMESPACE::MI;
using vector_lanes::HWY_NAMESPACE::RoundLanes;
using vector_lanes::HWY_NAMESPACE::VF;
using vector_lanes::HWY_NAMESPACE::VI;
using vector_lanes::HWY_NAMESPACE::VU;

// a * b + c rounded once.
HWY_INLINE VF FusedMulAdd(VF a, VF b, VF c)
{
#if HWY_NATIVE_FMA
    return hn::MulAdd(a, b, c);
#else
    const DF df;
    HWY_ALIGN float la[hn::MaxLanes(df)], lb[hn::MaxLanes(df)], lc[hn::MaxLanes(df)];
    hn::Store(a, df, la);
    hn::Store(b, df, lb);
    hn::Store(c, df, lc);
    for (size_t k = 0; k < hn::Lanes(df); ++k)
        la[k] = std::fma(la[k], lb[k], lc[k]);
    return hn::Load(df, la);
#endif
}

HWY_INLINE VF Plane(const TPlaneEquation& p, VF x, VF y)
{
    const DF df;
    return FusedMulAdd(hn::Set(df, p.DaDy), y, FusedMulAdd(hn::Set(df, p.DaDx), x, hn::Set(df, p.A0)));
}


// The triangle's stored depth at the lanes' pixels (StoredDepth).
HWY_INLINE VI DepthAt(const TRasterTriangle& tri, VF x, VF y)
{
    const DF df;
    VF z = hn::Add(Plane(tri.Z, x, y), hn::Zero(df));
    z = hn::Min(hn::Max(z, hn::Zero(df)), hn::Set(df, 1.0f));
    z = hn::Mul(z, hn::Set(df, DepthScale));
#if HWY_TARGET == HWY_AVX2
    // Always in range here: the processor's conversion as it is.
    return VI{_mm256_cvtps_epi32(z.raw)};
#else
    return RoundLanes(z);
#endif
}

// The depth test of the lanes `inside` the triangle, from pixel `at` on. A
// pixel that an earlier fragment reached at the same depth is marked a tie
// (no fragment of a room lies at the far plane, where nothing was drawn).
HWY_INLINE void TestLanes(TViewScratch& s, size_t at, MI inside, VI depth, VI owner)
{
    const DI di;
    int32_t* depths = reinterpret_cast<int32_t*>(s.Depth.data()) + at;
    const VI stored = hn::LoadU(di, depths);
    const MI passes = hn::AndNot(hn::Gt(depth, stored), inside);
    const MI ties = hn::AndNot(hn::Eq(stored, hn::Set(di, FarDepth)), hn::Eq(depth, stored));
    const VI marked = hn::Or(owner, hn::And(hn::VecFromMask(di, ties), hn::Set(di, TieFlag)));
    // Blends and whole stores: masked stores are slow on some processors.
    int32_t* owners = s.Owner.data() + at;
    hn::StoreU(hn::IfThenElse(passes, depth, stored), di, depths);
    hn::StoreU(hn::IfThenElse(passes, marked, hn::LoadU(di, owners)), di, owners);
}

// The depth test of a small triangle's pixels, one at a time.
void DepthTestSmallTriangle(TViewScratch& s, const TRasterTriangle& tri, int32_t owner, int pixels)
{
    for (unsigned covered = tri.Covered; covered != 0; covered &= covered - 1) {
        const int bit = __builtin_ctz(covered);
        const int px = tri.Left + bit % SmallSide, py = tri.Bottom + bit / SmallSide;
        const uint32_t depth = StoredDepth(EvaluatePlane(tri.Z, static_cast<float>(px), static_cast<float>(py)));
        const size_t at = static_cast<size_t>(py) * pixels + px;
        // Without branches: whether a fragment passes is anyone's guess.
        const uint32_t stored = s.Depth[at];
        const bool passes = depth <= stored;
        const bool tie = depth == stored && stored != FarDepth;
        s.Depth[at] = passes ? depth : stored;
        s.Owner[at] = passes ? owner | (tie ? TieFlag : 0) : s.Owner[at];
    }
}

void DepthTestTriangle(TViewScratch& s, size_t t, int pixels)
{
    const DF df;
    const DI di;
    const int n = static_cast<int>(hn::Lanes(df));
    const TRasterTriangle& tri = s.Triangles[t].Raster;
    if (tri.Small)
        return DepthTestSmallTriangle(s, tri, static_cast<int32_t>(t), pixels);
    const VI owner = hn::Set(di, static_cast<int32_t>(t));
    const VI zero = hn::Zero(di);
    const int first = tri.Left / n * n;
    const VI firstX = hn::Add(hn::Iota(di, 0), hn::Set(di, first));
    const VF stepXf = hn::Set(df, static_cast<float>(n));
    VI stepX[3];
    for (int k = 0; k < 3; ++k)
        stepX[k] = hn::Set(di, tri.DcDx[k] * SubpixelsPerPixel * n);
    if (tri.Wide) {
        // Rare: a triangle reaching far outside the view; its edges in 64
        // bits, pixel by pixel.
        for (int py = tri.Bottom; py <= tri.Top; ++py)
            for (int x0 = first; x0 <= tri.Right; x0 += n) {
                HWY_ALIGN int32_t covered[hn::MaxLanes(di)];
                for (int k = 0; k < n; ++k)
                    covered[k] = Covers(tri, x0 + k, py) ? -1 : 0;
                const MI inside = hn::MaskFromVec(hn::Load(di, covered));
                if (!hn::AllFalse(di, inside))
                    TestLanes(s, static_cast<size_t>(py) * pixels + x0, inside,
                              DepthAt(tri, hn::ConvertTo(df, hn::Add(firstX, hn::Set(di, x0 - first))),
                                      hn::Set(df, static_cast<float>(py))),
                              owner);
            }
        return;
    }
    // Edge k at the lanes' pixels x of row y: C[k] + (DcDy[k] y - DcDx[k] x)
    // SubpixelsPerPixel, kept for x = 0 .. n - 1 and stepped row by row.
    VI rowEdge[3], stepRow[3];
    int32_t stepColumn[3];
    for (int k = 0; k < 3; ++k) {
        stepColumn[k] = tri.DcDx[k] * SubpixelsPerPixel;
        stepRow[k] = hn::Set(di, tri.DcDy[k] * SubpixelsPerPixel);
        const auto atBottom =
            static_cast<int32_t>(tri.C[k] + int64_t{tri.DcDy[k]} * SubpixelsPerPixel * tri.Bottom);
        rowEdge[k] = hn::Sub(hn::Set(di, atBottom), hn::Mul(hn::Set(di, stepColumn[k]), hn::Iota(di, 0)));
    }
    // The chunks of a row from `start` (a multiple of n) to `end`.
    auto testRow = [&](int py, int start, int end) {
        VI edge[3];
        for (int k = 0; k < 3; ++k)
            edge[k] = hn::Sub(rowEdge[k], hn::Set(di, stepColumn[k] * start));
        const VF y = hn::Set(df, static_cast<float>(py));
        VF x = hn::Add(hn::ConvertTo(df, hn::Iota(di, 0)), hn::Set(df, static_cast<float>(start)));
        const size_t row = static_cast<size_t>(py) * pixels;
        for (int x0 = start; x0 <= end; x0 += n) {
            // Tested even where no lane is inside (a third of the chunks
            // here): cheaper than the branch, which mispredicts often.
            const MI inside = hn::And(hn::And(hn::Gt(edge[0], zero), hn::Gt(edge[1], zero)), hn::Gt(edge[2], zero));
            TestLanes(s, row + x0, inside, DepthAt(tri, x, y), owner);
            for (int k = 0; k < 3; ++k)
                edge[k] = hn::Sub(edge[k], stepX[k]);
            x = hn::Add(x, stepXf);
        }
    };
    auto nextRow = [&] {
        for (int k = 0; k < 3; ++k)
            rowEdge[k] = hn::Add(rowEdge[k], stepRow[k]);
    };
    if (tri.Right - first < 2 * n) {
        // Narrow: every row's one or two chunks.
        for (int py = tri.Bottom; py <= tri.Top; ++py, nextRow())
            testRow(py, first, tri.Right);
        return;
    }
    // Wide: each row visited only from a pixel before the left edges'
    // crossing to a pixel after the right edges' (x = a + b * y for each
    // sloping edge; a missing one far away). Which pixels are inside is
    // still decided by the integer edges alone.
    float leftA[2] = {-1e30f, -1e30f}, leftB[2] = {0, 0};
    float rightA[2] = {1e30f, 1e30f}, rightB[2] = {0, 0};
    int lefts = 0, rights = 0;
    for (int k = 0; k < 3; ++k) {
        if (tri.DcDx[k] == 0)
            continue;
        const auto a = static_cast<float>(static_cast<double>(tri.C[k]) / stepColumn[k]);
        const auto b = static_cast<float>(static_cast<double>(tri.DcDy[k]) / tri.DcDx[k]);
        if (tri.DcDx[k] < 0) {
            leftA[lefts] = a;
            leftB[lefts++] = b;
        } else {
            rightA[rights] = a;
            rightB[rights++] = b;
        }
    }
    const auto left = static_cast<float>(tri.Left), right = static_cast<float>(tri.Right);
    for (int py = tri.Bottom; py <= tri.Top; ++py, nextRow()) {
        const float fy = static_cast<float>(py);
        const float from = std::max({left, leftA[0] + leftB[0] * fy - 1, leftA[1] + leftB[1] * fy - 1});
        const float to = std::min({right, rightA[0] + rightB[0] * fy + 1, rightA[1] + rightB[1] * fy + 1});
        if (from <= to)
            testRow(py, static_cast<int>(from) & ~(n - 1), static_cast<int>(to));
    }
}

void DepthTestTriangles(TViewScratch& s, size_t first, size_t end, int pixels)
{
    for (size_t t = first; t < end; ++t)
        DepthTestTriangle(s, t, pixels);
}

// ---- Shading ----

#if HWY_TARGET != HWY_SCALAR
// Texels are filtered in 16-bit lanes, two colour channels a pixel.
using D16 = hn::Repartition<int16_t, DI>;
using DU16 = hn::Repartition<uint16_t, DI>;
using V16 = hn::Vec<D16>;

// A colour as two vectors of 16-bit lanes: red and blue, green and alpha,
// each 0..255.
struct TColours {
    V16 RedBlue, GreenAlpha;
};

HWY_INLINE TColours Split(VU rgba)
{
    const DU du;
    const D16 d16;
    const VU low = hn::Set(du, 0x00ff00ffu);
    return {hn::BitCast(d16, hn::And(rgba, low)), hn::BitCast(d16, hn::And(hn::ShiftRight<ColourBits>(rgba), low))};
}

HWY_INLINE VU Join(const TColours& c)
{
    const DU du;
    return hn::Or(hn::BitCast(du, c.RedBlue), hn::ShiftLeft<ColourBits>(hn::BitCast(du, c.GreenAlpha)));
}

// LerpByte in each 16-bit lane (weight 0..255 in both halves of each
// pixel's lane): MulFixedPoint15 rounds (w d 2^(15 - FilterBits) + 2^14) /
// 2^15, which is (w d + FilterHalf) >> FilterBits.
HWY_INLINE V16 Lerp(V16 a, V16 b, V16 weight)
{
    return hn::Add(a, hn::MulFixedPoint15(weight, hn::ShiftLeft<15 - FilterBits>(hn::Sub(b, a))));
}

HWY_INLINE TColours Lerp(const TColours& a, const TColours& b, V16 weight)
{
    return {Lerp(a.RedBlue, b.RedBlue, weight), Lerp(a.GreenAlpha, b.GreenAlpha, weight)};
}

// MultiplyBytes per 16-bit lane.
HWY_INLINE V16 Multiply(V16 a, V16 b)
{
    const DU16 du16;
    const D16 d16;
    const auto product = hn::Mul(hn::BitCast(du16, a), hn::BitCast(du16, b));
    const auto sum = hn::Add(hn::Add(product, hn::ShiftRight<ColourBits>(product)),
                             hn::Set(du16, uint16_t{1} << (ColourBits - 1)));
    return hn::BitCast(d16, hn::ShiftRight<ColourBits>(sum));
}

// FilterPosition per lane, each lane's texture `size` texels along.
HWY_INLINE VI FilterPositions(VF coordinate, VI size)
{
    const DF df;
    const DI di;
    const VF scale = hn::ConvertTo(df, hn::ShiftLeft<FilterBits>(size));
    return hn::Sub(RoundLanes(hn::Mul(coordinate, scale)), hn::Set(di, FilterHalf));
}

HWY_INLINE V16 FilterWeight(VI position)
{
    const DI di;
    const D16 d16;
    const VI fraction = hn::And(position, hn::Set(di, FilterSteps - 1));
    return hn::BitCast(d16, hn::Or(fraction, hn::ShiftLeft<16>(fraction)));
}

// The 8-bit linear filter at (s, t) of each lane's texture: `base`,
// `width` and `height` its entry in the pool; clamped to the edge, or
// (MayRepeat) repeating along s in the lanes of `repeatsS`, along t in
// those of `repeatsT`.
template <bool MayRepeat>
HWY_INLINE TColours Sample(const TTexelPool& pool, VI base, VI width, VI height, VF s, VF t, MI repeatsS,
                           MI repeatsT)
{
    const DI di;
    const DU du;
    const VI u = FilterPositions(s, width);
    const VI v = FilterPositions(t, height);
    const V16 across = FilterWeight(u), up = FilterWeight(v);
    // Texel positions from -1 on: the neighbourhood of -1 holds texel 0
    // twice, as clamping to the edge reads it. Repeating, a position is
    // masked into the texture (a power of two a side).
    const VI one = hn::Set(di, 1);
    const VI minusOne = hn::Set(di, -1);
    const VI lastX = hn::Sub(width, one), lastY = hn::Sub(height, one);
    const VI textureX = hn::ShiftRight<FilterBits>(u), textureY = hn::ShiftRight<FilterBits>(v);
    VI x0 = hn::Min(hn::Max(textureX, minusOne), lastX);
    VI y0 = hn::Min(hn::Max(textureY, minusOne), lastY);
    if constexpr (MayRepeat) {
        x0 = hn::IfThenElse(repeatsS, hn::And(textureX, lastX), x0);
        y0 = hn::IfThenElse(repeatsT, hn::And(textureY, lastY), y0);
    } else {
        (void)repeatsS;
        (void)repeatsT;
    }
    const VI group = hn::Add(base, hn::ShiftLeft<2>(hn::Add(hn::Mul(hn::Add(y0, one), hn::Add(width, one)),
                                                            hn::Add(x0, one))));
    const uint32_t* groups = pool.Groups.data();
#if HWY_TARGET == HWY_AVX2
    // Each pixel's four texels in one 16-byte load; two pixels a vector
    // (pixel k in the low half, k + 4 in the high), then transposed so
    // that each vector holds one of the four texels of every pixel.
    HWY_ALIGN int32_t at[8];
    hn::Store(group, di, at);
    const hn::Full128<uint32_t> d4;
    const hn::Repartition<uint64_t, DU> d64;
    const VU r0 = hn::Combine(du, hn::LoadU(d4, groups + at[4]), hn::LoadU(d4, groups + at[0]));
    const VU r1 = hn::Combine(du, hn::LoadU(d4, groups + at[5]), hn::LoadU(d4, groups + at[1]));
    const VU r2 = hn::Combine(du, hn::LoadU(d4, groups + at[6]), hn::LoadU(d4, groups + at[2]));
    const VU r3 = hn::Combine(du, hn::LoadU(d4, groups + at[7]), hn::LoadU(d4, groups + at[3]));
    const auto ab01 = hn::BitCast(d64, hn::InterleaveLower(du, r0, r1));
    const auto cd01 = hn::BitCast(d64, hn::InterleaveUpper(du, r0, r1));
    const auto ab23 = hn::BitCast(d64, hn::InterleaveLower(du, r2, r3));
    const auto cd23 = hn::BitCast(d64, hn::InterleaveUpper(du, r2, r3));
    const VU lowLeft = hn::BitCast(du, hn::InterleaveLower(d64, ab01, ab23));
    const VU lowRight = hn::BitCast(du, hn::InterleaveUpper(d64, ab01, ab23));
    const VU highLeft = hn::BitCast(du, hn::InterleaveLower(d64, cd01, cd23));
    const VU highRight = hn::BitCast(du, hn::InterleaveUpper(d64, cd01, cd23));
#else
    const VU lowLeft = hn::GatherIndex(du, groups, group);
    const VU lowRight = hn::GatherIndex(du, groups, hn::Add(group, one));
    const VU highLeft = hn::GatherIndex(du, groups, hn::Add(group, hn::Set(di, 2)));
    const VU highRight = hn::GatherIndex(du, groups, hn::Add(group, hn::Set(di, 3)));
#endif
    const TColours bottom = Lerp(Split(lowLeft), Split(lowRight), across);
    const TColours top = Lerp(Split(highLeft), Split(highRight), across);
    return Lerp(bottom, top, up);
}
#endif  // HWY_TARGET != HWY_SCALAR

// 1 / q, where q is w * (1 / w): for any w in the float range that is 1 or
// the float just below 1, whose reciprocals are 1 and 1 + 2^-23; the
// division only where some lane is neither.
HWY_INLINE VF OneOver(VF q)
{
    const DF df;
    const VF one = hn::Set(df, 1.0f);
    const auto isOne = hn::Eq(q, one);
    const auto isBelow = hn::Eq(q, hn::Set(df, 1.0f - 0x1p-24f));
    if (!hn::AllTrue(df, hn::Or(isOne, isBelow)))
        return hn::Div(one, q);
    return hn::IfThenElse(isOne, one, hn::Set(df, 1.0f + 0x1p-23f));
}

#if HWY_TARGET == HWY_SCALAR
// A face's colour at the pixel, one pixel at a time: the scalar form.
HWY_INLINE VU FaceColour(const TProbeScene& scene, const TViewScratch::TDrawnTriangle& drawn, VF x, VF y)
{
    const int px = static_cast<int>(hn::GetLane(x)), py = static_cast<int>(hn::GetLane(y));
    return hn::Set(DU(), MultiplyColours(FaceTexel(scene, drawn, px, py, true), FaceTexel(scene, drawn, px, py, false)));
}
#endif

// A lamp's colour: each channel interpolated, divided by the interpolated
// w and made a byte (ColourByte).
HWY_INLINE VU LampColour(const TViewScratch::TDrawnTriangle& drawn, VF x, VF y)
{
    const DF df;
    const DU du;
    const VF oneOverW = hn::Div(hn::Set(df, 1.0f), Plane(drawn.Raster.W, x, y));
    VU colour = hn::Set(du, 0xff000000u);
    for (int k = 0; k < 3; ++k) {
        VF c = hn::Mul(Plane(drawn.Colour[k], x, y), oneOverW);
        c = hn::Min(hn::Max(c, hn::Zero(df)), hn::Set(df, 1.0f));
        const VU level = hn::BitCast(du, RoundLanes(hn::Mul(c, hn::Set(df, ColourMax))));
        colour = hn::Or(colour, hn::ShiftLeftSame(level, ColourBits * k));
    }
    return colour;
}


using TShadeRecord = TViewScratch::TShadeRecord;

// Where the vector code finds the fields of a shade record, in words.
enum TRecordWord : int {
    WordW = 0,
    WordS = 3,
    WordT = 6,
    WordLightBase = 9,
    WordSurfaceBase = 11,
    WordOneColour = 13,
    WordSurfaceColour = 14,
    WordRepeats = 15,
    WordLightS = 16,
    WordLightT = 19,
};
constexpr size_t ShadeWord(size_t fieldOffset)
{
    return (offsetof(TShadeRecord, Shade) + fieldOffset) / 4;
}
static_assert(offsetof(TShadeRecord, LightS) == WordLightS * 4 && offsetof(TShadeRecord, LightT) == WordLightT * 4 &&
                  ShadeWord(offsetof(TFaceShade, LightBase)) == WordLightBase &&
                  ShadeWord(offsetof(TFaceShade, LightSize)) == WordLightBase + 1 &&
                  ShadeWord(offsetof(TFaceShade, SurfaceBase)) == WordSurfaceBase &&
                  ShadeWord(offsetof(TFaceShade, SurfaceSize)) == WordSurfaceBase + 1 &&
                  ShadeWord(offsetof(TFaceShade, SurfaceOneColour)) == WordOneColour &&
                  ShadeWord(offsetof(TFaceShade, SurfaceColour)) == WordSurfaceColour &&
                  ShadeWord(offsetof(TFaceShade, Repeats)) == WordRepeats,
              "the record's words as the vector code reads them");
// The words a view reads where no face has lightmap planes of its own or
// repeats (WordLightS on are read only where some does).
constexpr int CommonWords = 16;
constexpr int RecordWordsShift = 5;  // 32 words a record

void CopyPlane(const TPlaneEquation& plane, float values[3])
{
    values[0] = plane.A0;
    values[1] = plane.DaDx;
    values[2] = plane.DaDy;
}

// One record of shading values for each face triangle of the view.
void FillShadeRecords(const TProbeScene& scene, TViewScratch& s)
{
    if (scene.FaceShades.size() != scene.Faces.size())
        throw std::logic_error("the scene's faces have no shade words: its texel pool was made without them");
    s.ShadeRecords.resize(s.FaceTriangles);
    s.AnyOwnCoordinatesOrRepeats = false;
    for (size_t t = 0; t < s.FaceTriangles; ++t) {
        const TViewScratch::TDrawnTriangle& drawn = s.Triangles[t];
        TShadeRecord& record = s.ShadeRecords[t];
        const TRasterTriangle& tri = drawn.Raster;
        CopyPlane(tri.W, record.W);
        CopyPlane(tri.S, record.S);
        CopyPlane(tri.T, record.T);
        CopyPlane(drawn.OwnLightPlanes ? tri.LightS : tri.S, record.LightS);
        CopyPlane(drawn.OwnLightPlanes ? tri.LightT : tri.T, record.LightT);
        record.Shade = scene.FaceShades[static_cast<size_t>(drawn.Face)];
        s.AnyOwnCoordinatesOrRepeats = s.AnyOwnCoordinatesOrRepeats || drawn.OwnLightPlanes || record.Shade.Repeats != 0;
    }
}

#if HWY_TARGET != HWY_SCALAR
// Where the lanes read their triangles' shade records (word k of record r is
// word 32 r + k): each lane its own record, gathered.
struct TGatheredRecords {
    VI Record;  // 32 * owner
    const float* Floats;
    const int32_t* Words;

    VF Float(int k) const { return hn::GatherIndex(DF(), Floats, hn::Add(Record, hn::Set(DI(), k))); }
    VI Word(int k) const { return hn::GatherIndex(DI(), Words, hn::Add(Record, hn::Set(DI(), k))); }
};

// All lanes in one triangle (the common case away from edges): its record
// read once.
struct TOneRecord {
    const float* Floats;
    const int32_t* Words;

    VF Float(int k) const { return hn::Set(DF(), Floats[k]); }
    VI Word(int k) const { return hn::Set(DI(), Words[k]); }
};

#if HWY_TARGET == HWY_AVX2
// Each lane its own record, its first `Words` words read as rows of eight
// and transposed, so that vector k holds word k of every lane's record
// (eight row loads and a transpose cost less than a gather of each word).
template <int Words>
struct TTransposedRecords {
    static_assert(Words % 8 == 0, "whole rows of eight words");
    VF Rows[Words];

    TTransposedRecords(const float* floats, VI owners)
    {
        HWY_ALIGN int32_t at[8];
        hn::Store(hn::ShiftLeft<RecordWordsShift>(owners), DI(), at);
        for (int block = 0; block < Words / 8; ++block) {
            __m256 r[8];
            for (int lane = 0; lane < 8; ++lane)
                r[lane] = _mm256_loadu_ps(floats + at[lane] + 8 * block);
            __m256 t[8], u[8];
            for (int k = 0; k < 8; k += 2) {
                t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
                t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
            }
            for (int k = 0; k < 8; k += 4) {
                u[k] = _mm256_shuffle_ps(t[k], t[k + 2], 0x44);
                u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], 0xee);
                u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0x44);
                u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0xee);
            }
            for (int k = 0; k < 4; ++k) {
                Rows[8 * block + k] = VF{_mm256_permute2f128_ps(u[k], u[k + 4], 0x20)};
                Rows[8 * block + 4 + k] = VF{_mm256_permute2f128_ps(u[k], u[k + 4], 0x31)};
            }
        }
    }
    VF Float(int k) const { return Rows[k]; }
    VI Word(int k) const { return hn::BitCast(DI(), Rows[k]); }
};
static_assert(CommonWords % 8 == 0 && WordRepeats < CommonWords && WordLightT + 3 <= 24,
              "the transposed rows hold every word shading reads");
#endif

// The colours at the lanes' pixels of the face triangles whose records
// `records` reads. AnyFace: some of the view's faces lay their lightmaps
// by coordinates of their own, or have repeating textures; otherwise the
// lightmap is sampled where the surface is, both clamped to the edge.
template <bool AnyFace, class Records>
HWY_INLINE VU FaceColours(const TProbeScene& scene, const Records& records, VF x, VF y)
{
    const DF df;
    const DI di;
    const DU du;
    auto plane = [&](int first) {
        return FusedMulAdd(records.Float(first + 2), y, FusedMulAdd(records.Float(first + 1), x, records.Float(first)));
    };
    const VF w = plane(WordW);
    const VF oneOverW = hn::Div(hn::Set(df, 1.0f), w);
    const VF oneOverQ = OneOver(hn::Mul(w, oneOverW));
    auto divided = [&](int first) { return hn::Mul(hn::Mul(plane(first), oneOverW), oneOverQ); };
    const VF surfaceS = divided(WordS), surfaceT = divided(WordT);
    const VF lightS = AnyFace ? divided(WordLightS) : surfaceS;
    const VF lightT = AnyFace ? divided(WordLightT) : surfaceT;
    const VI repeats = AnyFace ? records.Word(WordRepeats) : hn::Zero(di);
    auto repeating = [&](int32_t bit) { return hn::Ne(hn::And(repeats, hn::Set(di, bit)), hn::Zero(di)); };
    const VI lowSixteen = hn::Set(di, 0xffff);
    auto sample = [&](int baseField, VF s, VF t, int32_t repeatsS, int32_t repeatsT) {
        const VI size = records.Word(baseField + 1);
        return Sample<AnyFace>(scene.Pool, records.Word(baseField), hn::And(size, lowSixteen), hn::ShiftRight<16>(size),
                               s, t, repeating(repeatsS), repeating(repeatsT));
    };
    const TColours light =
        sample(WordLightBase, lightS, lightT, TViewScratch::LightRepeatsS, TViewScratch::LightRepeatsT);
    const TColours surface =
        hn::AllTrue(di, hn::Eq(records.Word(WordOneColour), hn::Set(di, 1)))
            ? Split(hn::BitCast(du, records.Word(WordSurfaceColour)))
            : sample(WordSurfaceBase, surfaceS, surfaceT, TViewScratch::SurfaceRepeatsS, TViewScratch::SurfaceRepeatsT);
    return Join({Multiply(surface.RedBlue, light.RedBlue), Multiply(surface.GreenAlpha, light.GreenAlpha)});
}
#endif

// The colours at the lanes' pixels of the face triangles `owners` (each
// lane its own triangle).
template <bool AnyFace>
HWY_INLINE VU FaceColours(const TProbeScene& scene, const TViewScratch& s, VI owners, VF x, VF y)
{
#if HWY_TARGET == HWY_SCALAR
    // One pixel at a time: the scalar form.
    return FaceColour(scene, s.Triangles[static_cast<size_t>(hn::GetLane(owners))], x, y);
#else
    const DI di;
    const auto* floats = reinterpret_cast<const float*>(s.ShadeRecords.data());
    const auto* words = reinterpret_cast<const int32_t*>(s.ShadeRecords.data());
    const int32_t first = hn::GetLane(owners);
    if (hn::AllTrue(di, hn::Eq(owners, hn::Set(di, first)))) {
        const size_t at = static_cast<size_t>(first) << RecordWordsShift;
        return FaceColours<AnyFace>(scene, TOneRecord{floats + at, words + at}, x, y);
    }
#if HWY_TARGET == HWY_AVX2
    (void)words;
    return FaceColours<AnyFace>(scene, TTransposedRecords<AnyFace ? 24 : CommonWords>(floats, owners), x, y);
#else
    return FaceColours<AnyFace>(scene, TGatheredRecords{hn::ShiftLeft<RecordWordsShift>(owners), floats, words}, x, y);
#endif
#endif
}

template <bool AnyFace>
bool ShadeOwnedPixelsOf(const TProbeScene& scene, TViewScratch& s, uint32_t* pixels)
{
    const DF df;
    const DI di;
    const DU du;
    const size_t n = hn::Lanes(di);
    const int count = scene.Pixels;
    const VI laneX = hn::Iota(di, 0);
    const VI faceEnd = hn::Set(di, static_cast<int32_t>(s.FaceTriangles));
    const VI noOwner = hn::Set(di, NoOwner);
    const VI tieFlag = hn::Set(di, TieFlag);
    const VU black = hn::Set(du, 0xff000000u);
    bool ties = false;
    HWY_ALIGN int32_t lanes[hn::MaxLanes(di)];
    for (int py = 0; py < count; ++py) {
        const VF y = hn::Set(df, static_cast<float>(py));
        for (int x0 = 0; x0 < count; x0 += static_cast<int>(n)) {
            const size_t at = static_cast<size_t>(py) * count + x0;
            const VI marked = hn::LoadU(di, s.Owner.data() + at);
            const MI owned = hn::Not(hn::Eq(marked, noOwner));
            const VI owners = hn::AndNot(tieFlag, marked);
            const MI face = hn::And(owned, hn::Lt(owners, faceEnd));
            const MI tied = hn::And(face, hn::Eq(hn::And(marked, tieFlag), tieFlag));
            ties = ties || !hn::AllFalse(di, tied);
            const VF x = hn::ConvertTo(df, hn::Add(laneX, hn::Set(di, x0)));
            VU colours = black;
            // Faces without a tie: each lane its own triangle.
            const MI shade = hn::AndNot(tied, face);
            if (!hn::AllFalse(di, shade)) {
                const VU colour = FaceColours<AnyFace>(scene, s, hn::IfThenElseZero(shade, owners), x, y);
                colours = hn::IfThenElse(hn::RebindMask(du, shade), colour, colours);
            }
            // Lamps, one lamp triangle at a time.
            MI lamp = hn::AndNot(face, owned);
            if (!hn::AllFalse(di, lamp)) {
                hn::Store(owners, di, lanes);
                for (intptr_t lane = hn::FindFirstTrue(di, lamp); lane >= 0; lane = hn::FindFirstTrue(di, lamp)) {
                    const MI mine = hn::And(lamp, hn::Eq(owners, hn::Set(di, lanes[lane])));
                    lamp = hn::AndNot(mine, lamp);
                    const VU colour = LampColour(s.Triangles[static_cast<size_t>(lanes[lane])], x, y);
                    colours = hn::IfThenElse(hn::RebindMask(du, mine), colour, colours);
                }
            }
            hn::StoreU(colours, du, pixels + at);
        }
    }
    return ties;
}

bool ShadeOwnedPixels(const TProbeScene& scene, TViewScratch& s, uint32_t* pixels)
{
    FillShadeRecords(scene, s);
    return s.AnyOwnCoordinatesOrRepeats ? ShadeOwnedPixelsOf<true>(scene, s, pixels)
                                        : ShadeOwnedPixelsOf<false>(scene, s, pixels);
}

}  // namespace HWY_NAMESPACE
}  // namespace pixel_kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixel_kernels {
HWY_EXPORT(DepthTestTriangles);
HWY_EXPORT(ShadeOwnedPixels);
}  // namespace pixel_kernels

// The plain code is the portable target every build has, called directly.
void DepthTestTriangles(TPixelCode code, TViewScratch& scratch, size_t first, size_t end, int pixels)
{
    if (code == TPixelCode::Plain)
        return pixel_kernels::HWY_STATIC_DISPATCH(DepthTestTriangles)(scratch, first, end, pixels);
    HWY_DYNAMIC_DISPATCH(pixel_kernels::DepthTestTriangles)(scratch, first, end, pixels);
}

bool ShadeOwnedPixels(TPixelCode code, const TProbeScene& scene, TViewScratch& scratch, uint32_t* pixels)
{
    if (code == TPixelCode::Plain)
        return pixel_kernels::HWY_STATIC_DISPATCH(ShadeOwnedPixels)(scene, scratch, pixels);
    return HWY_DYNAMIC_DISPATCH(pixel_kernels::ShadeOwnedPixels)(scene, scratch, pixels);
}

std::string PixelCodeName(TPixelCode code)
{
    const int64_t best = hwy::SupportedAndGeneratedTargets().front();
    return code == TPixelCode::Plain || best == HWY_STATIC_TARGET ? "plain" : hwy::TargetName(best);
}
#endif  // HWY_ONCE
