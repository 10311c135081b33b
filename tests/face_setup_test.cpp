// The vector set-up of faces sets up every triangle as the one-at-a-time
// set-up does, to the bit, in the vector code and the plain code alike:
// those of whole faces, and those that clipping leaves of faces reaching
// across one plane of the view; faces reaching across several are left to
// the one-at-a-time clipping.
#include "raster/clip.h"
#include "raster/face_setup.h"
#include "raster/probe_view.h"
#include "tests/support/face_room.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct SetUpCase {
    const char* Name;
    TFaceRoomOptions Options;
    uint32_t Seed = 1;
};

bool SamePlane(const TPlaneEquation& a, const TPlaneEquation& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every value the drawing reads of a set-up triangle, bit for bit (the
// lightmap's planes where the face lays its lightmap by coordinates of its
// own).
bool SameSetUp(const TRasterTriangle& a, const TRasterTriangle& b, bool lightPlanes)
{
    for (int k = 0; k < 3; ++k)
        if (a.C[k] != b.C[k] || a.DcDx[k] != b.DcDx[k] || a.DcDy[k] != b.DcDy[k] ||
            std::memcmp(&a.OneOverW[k], &b.OneOverW[k], sizeof(float)) != 0)
            return false;
    const float scalars[2][6] = {{a.Dx01, a.Dy01, a.Dx20, a.Dy20, a.X0, a.Y0}, {b.Dx01, b.Dy01, b.Dx20, b.Dy20, b.X0, b.Y0}};
    return a.Left == b.Left && a.Right == b.Right && a.Bottom == b.Bottom && a.Top == b.Top && a.Wide == b.Wide &&
           a.Small == b.Small && a.Covered == b.Covered && SamePlane(a.Z, b.Z) && SamePlane(a.W, b.W) &&
           SamePlane(a.S, b.S) && SamePlane(a.T, b.T) &&
           (!lightPlanes || (SamePlane(a.LightS, b.LightS) && SamePlane(a.LightT, b.LightT))) &&
           std::memcmp(scalars[0], scalars[1], sizeof scalars[0]) == 0;
}

// A face reaching outside the view as the one-at-a-time path clips, culls
// and sets it up: each triangle of the fans that clipping leaves, in
// drawing order, and whether it shows.
struct TClippedFan {
    bool Shows = false;
    TRasterTriangle Triangle;
};

std::vector<TClippedFan> ClipOneAtATime(const TSceneFace& face, const TRasterVertex v[4], const TViewport& viewport,
                                        int pixels)
{
    std::vector<TClippedFan> fans;
    const bool quad = face.CornerCount == 4;
    for (int t = 0; t < (quad ? 2 : 1); ++t) {
        const int* split = quad ? ClippedQuadSplit[t] : WholeQuadSplit[0];
        const TRasterVertex &a = v[split[0]], &b = v[split[1]], &c = v[split[2]];
        if ((a.ClipMask & b.ClipMask & c.ClipMask) != 0)
            continue;
        auto add = [&](const TRasterVertex& p, const TRasterVertex& q, const TRasterVertex& r) {
            TClippedFan& fan = fans.emplace_back();
            fan.Shows = FrontFacing(p, q, r) && SetUpTriangle(p, q, r, TCulling::Back, pixels, fan.Triangle, true);
        };
        const uint32_t planes = a.ClipMask | b.ClipMask | c.ClipMask;
        if (planes == 0) {
            // Wholly inside: drawn as it is.
            add(a, b, c);
            continue;
        }
        TRasterVertex made[MaxClippedCorners * 2];
        const TRasterVertex* corners[MaxClippedCorners + 1];
        const int n = ClipTriangle(a, b, c, planes, viewport, made, corners);
        for (int k = 2; k < n; ++k) {
            const auto [i, j, l] = FanTriangle(k);
            add(*corners[i], *corners[j], *corners[l]);
        }
    }
    return fans;
}

// Whether any of the fans covers a pixel centre.
bool DrawsSomething(const std::vector<TClippedFan>& fans)
{
    for (const TClippedFan& fan : fans)
        for (int py = fan.Triangle.Bottom; fan.Shows && py <= fan.Triangle.Top; ++py)
            for (int px = fan.Triangle.Left; px <= fan.Triangle.Right; ++px)
                if (Covers(fan.Triangle, px, py))
                    return true;
    return false;
}

// What the vector set-up handed over: each face's verdict (dropped where it
// was not told of; ClippedInLanes for a face it clipped itself) and, from
// First on, its kept triangles or its places.
constexpr uint8_t ClippedInLanes = 0x80;

struct TCollectedSetUps : TFaceSetUpSink {
    std::vector<uint8_t> Verdicts;
    std::vector<size_t> First, Places;
    std::vector<TRasterTriangle> Triangles;
    std::vector<bool> Filled;
    bool InOrder = true;  // each face after the one before, none dropped, no place filled twice

    explicit TCollectedSetUps(size_t faces) : Verdicts(faces, FaceDropped), First(faces, 0), Places(faces, 0) {}
    void Face(size_t face, uint8_t verdict) override
    {
        Tell(face, verdict);
        InOrder = InOrder && verdict != FaceDropped;
    }
    TRasterTriangle& KeptTriangle() override
    {
        Filled.push_back(true);
        return Triangles.emplace_back();
    }
    size_t TakePlaces(size_t face, int count) override
    {
        Tell(face, ClippedInLanes);
        Places.at(face) = static_cast<size_t>(count);
        InOrder = InOrder && count > 0;
        Triangles.resize(Triangles.size() + static_cast<size_t>(count));
        Filled.resize(Triangles.size(), false);
        return First[face];
    }
    TRasterTriangle& FillPlace(size_t place) override
    {
        InOrder = InOrder && !Filled.at(place);
        Filled.at(place) = true;
        return Triangles.at(place);
    }

private:
    void Tell(size_t face, uint8_t verdict)
    {
        InOrder = InOrder && (Told == 0 || face > Last);
        Last = face;
        ++Told;
        Verdicts.at(face) = verdict;
        First.at(face) = Triangles.size();
    }
    size_t Told = 0;
    size_t Last = 0;
};

// Whether the set-up of a face reaching outside the view agrees with the
// one-at-a-time clipping: left to it where it reaches across several
// planes, clipped in the vectors to the same triangles in the same places
// where across one, dropped only where nothing of it would show.
bool ClippedAsOneAtATime(const TCollectedSetUps& setUps, size_t f, const std::vector<TClippedFan>& fans,
                         bool acrossOne, bool lightPlanes)
{
    switch (setUps.Verdicts[f]) {
    case FaceDropped:
        return !DrawsSomething(fans);
    case FaceClipped:
        return !acrossOne;
    case ClippedInLanes:
        if (!acrossOne || setUps.Places[f] != fans.size())
            return false;
        for (size_t k = 0; k < fans.size(); ++k) {
            const size_t place = setUps.First[f] + k;
            if (setUps.Filled[place] != fans[k].Shows ||
                (fans[k].Shows && !SameSetUp(fans[k].Triangle, setUps.Triangles[place], lightPlanes)))
                return false;
        }
        return true;
    default:
        return false;
    }
}

class FaceSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(FaceSetUp, SetsUpEveryTriangleAsTheOneAtATimeSetUp)
{
    const TProbeScene scene = FaceRoomScene(GetParam().Options, GetParam().Seed);
    const TViewport viewport = SquareViewport(scene.Pixels);
    // Every face shown, and one face in three.
    std::vector<uint64_t> every((scene.Faces.size() + 63) / 64, ~uint64_t{0});
    std::vector<uint64_t> some(every.size(), 0x9249249249249249u);
    int wrong = 0, dropped = 0, kept = 0, clipped = 0, clippedInLanes = 0, clippedAway = 0;
    int k = 0;
    for (const TRoomView& view : FaceRoomViews(scene, 200, GetParam().Seed + 5)) {
        const TMatrix4 matrix = MultiplyMatrices(scene.Projection, LookAtMatrix(view.Eye, view.Centre, view.Up));
        const std::vector<uint64_t>& shown = k++ % 2 == 0 ? every : some;
        TCollectedSetUps best(scene.Faces.size()), plain(scene.Faces.size());
        SetUpFaces(TPixelCode::Best, scene.FaceLanes, shown, matrix, scene.Pixels, best);
        SetUpFaces(TPixelCode::Plain, scene.FaceLanes, shown, matrix, scene.Pixels, plain);
        wrong += best.InOrder && plain.InOrder ? 0 : 1;
        for (size_t f = 0; f < scene.Faces.size(); ++f) {
            if ((shown[f / 64] >> f % 64 & 1) == 0) {
                // A face not shown is never told of.
                wrong += best.Verdicts[f] == FaceDropped && plain.Verdicts[f] == FaceDropped ? 0 : 1;
                continue;
            }
            const TSceneFace& face = scene.Faces[f];
            const bool ownLight = !SharesCoordinates(face);
            TRasterVertex v[4];
            uint32_t all = ~0u, any = 0;
            for (int k = 0; k < face.CornerCount; ++k) {
                float clip[4];
                TransformPoint(matrix, face.Corners[k], clip);
                v[k] = MakeVertex(clip, face.SurfaceS[k], face.SurfaceT[k], viewport);
                v[k].LightS = face.LightS[k];
                v[k].LightT = face.LightT[k];
                all &= v[k].ClipMask;
                any |= v[k].ClipMask;
            }
            if (all == 0 && any != 0) {
                const std::vector<TClippedFan> fans = ClipOneAtATime(face, v, viewport, scene.Pixels);
                const bool acrossOne = (any & (any - 1)) == 0;
                wrong += ClippedAsOneAtATime(best, f, fans, acrossOne, ownLight) ? 0 : 1;
                wrong += ClippedAsOneAtATime(plain, f, fans, acrossOne, ownLight) ? 0 : 1;
                wrong += best.Verdicts[f] == plain.Verdicts[f] ? 0 : 1;
                clipped += best.Verdicts[f] == FaceClipped ? 1 : 0;
                clippedInLanes += best.Verdicts[f] == ClippedInLanes ? 1 : 0;
                clippedAway += best.Verdicts[f] == FaceDropped ? 1 : 0;
                continue;
            }
            uint8_t expected = FaceDropped;
            if (any == 0)
                for (int t = 0; t < (face.CornerCount == 4 ? 2 : 1); ++t) {
                    TRasterTriangle triangle;
                    const int* split = WholeQuadSplit[t];
                    if (!SetUpTriangle(v[split[0]], v[split[1]], v[split[2]], TCulling::Back, scene.Pixels, triangle,
                                       true))
                        continue;
                    expected |= static_cast<uint8_t>(FaceFirstTriangle << t);
                    if ((best.Verdicts[f] & expected & (FaceFirstTriangle << t)) == 0)
                        continue;
                    // Its triangles follow one another from First.
                    const size_t at = best.First[f] + (t == 1 && (expected & 1) ? 1 : 0);
                    wrong += SameSetUp(triangle, best.Triangles.at(at), ownLight) ? 0 : 1;
                    wrong += SameSetUp(triangle, plain.Triangles.at(at), ownLight) ? 0 : 1;
                }
            wrong += best.Verdicts[f] == expected ? 0 : 1;
            wrong += plain.Verdicts[f] == expected ? 0 : 1;
            kept += (expected & (FaceFirstTriangle | FaceSecondTriangle)) != 0 ? 1 : 0;
            dropped += any == 0 && expected == FaceDropped ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Every kind of verdict was put to the test.
    EXPECT_GT(dropped, 1000);
    EXPECT_GT(kept, 1000);
    EXPECT_GT(clipped, 100);
    EXPECT_GT(clippedInLanes, 100);
    EXPECT_GT(clippedAway, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, FaceSetUp,
    ::testing::Values(SetUpCase{"TinyTriangles", {.Cells = 32, .Triangles = 1}, 3},
                      SetUpCase{"QuadsAndTrianglesOfManySizes", {.Cells = 8, .Triangles = 0.4, .RandomBoxes = 20}, 9},
                      SetUpCase{"LightmapsByCoordinatesOfTheirOwn",
                                {.Cells = 12, .Triangles = 0.3, .OwnLightCoordinates = true, .RandomBoxes = 6},
                                4}),
    [](const ::testing::TestParamInfo<SetUpCase>& info) { return std::string(info.param.Name); });

}  // namespace
