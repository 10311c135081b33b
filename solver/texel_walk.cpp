#include "solver/texel_walk.h"

#include <cmath>

namespace {

using Ext = long double;

void SetUpQuad(const TRoom& room, TPassWalk& walk)
{
    const TRoomQuad& quad = room.Quads[static_cast<size_t>(walk.Quad)];
    const TTextureImage& lightmap = room.Lightmaps[static_cast<size_t>(walk.Quad)];
    TVector3 edgeU = VectorSub(quad.Corners[1], quad.Corners[0]);
    TVector3 edgeV = VectorSub(quad.Corners[3], quad.Corners[0]);
    walk.StepU = static_cast<float>(Ext(VectorLength(edgeU)) / ImageWidth(lightmap));
    walk.StepV = static_cast<float>(Ext(VectorLength(edgeV)) / ImageHeight(lightmap));
    walk.DirectionU = VectorNormalize(edgeU);
    walk.DirectionV = VectorNormalize(edgeV);
    walk.FirstCentre = VectorAdd(quad.Corners[0], VectorAdd(VectorScale(walk.DirectionU, walk.StepU / 2),
                                                             VectorScale(walk.DirectionV, walk.StepV / 2)));
    walk.QuadReady = true;
}

bool IsZero(const TVector3& v)
{
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// A roll reference perpendicular to the normal in a random direction. A zero
// result (the random vector zero or parallel to the normal) gives the view no
// roll at all, so a fresh triple is drawn until it is not zero. For a unit
// normal that takes a draw or two; the bound only keeps a normal that is not
// one (the room reader refuses such quads) from looping for ever.
TVector3 RandomUp(TRandom& random, const TVector3& normal)
{
    constexpr int MostDraws = 64;
    for (int draw = 0; draw < MostDraws; ++draw) {
        int r1 = RandomInt(random, 255);
        int r2 = RandomInt(random, 255);
        int r3 = RandomInt(random, 255);
        TVector3 m = VectorNormalize(MakeVector(static_cast<float>(127 - r1), static_cast<float>(127 - r2),
                                                static_cast<float>(127 - r3)));
        TVector3 up = VectorCross(normal, m);
        if (!IsZero(up))
            return up;
    }
    return MakeVector(0, 1, 0);
}

int QuadCount(const TRoom& room)
{
    return static_cast<int>(room.Quads.size());
}

}  // namespace

bool LightmapGathered(const TRoom& room, int i)
{
    const TTextureImage& image = room.Lightmaps[static_cast<size_t>(i)];
    return image.Pixels && ImageWidth(image) > 0 && ImageHeight(image) > 0;
}

std::vector<int> LightmapsWithoutPixels(const TRoom& room)
{
    std::vector<int> without;
    for (int i = 0; i < QuadCount(room); ++i) {
        const TTextureImage& image = room.Lightmaps[static_cast<size_t>(i)];
        if (!image.Pixels && ImageWidth(image) > 0 && ImageHeight(image) > 0)
            without.push_back(i);
    }
    return without;
}

int64_t TexelsPerPass(const TRoom& room)
{
    int64_t texels = 0;
    for (int i = 0; i < QuadCount(room); ++i)
        if (LightmapGathered(room, i))
            texels += static_cast<int64_t>(ImageWidth(room.Lightmaps[static_cast<size_t>(i)])) *
                      ImageHeight(room.Lightmaps[static_cast<size_t>(i)]);
    return texels;
}

int NextTexelProbes(const TRoom& room, TPassWalk& walk, TRandom& random, TTexelProbe* probes, int count)
{
    int filled = 0;
    while (filled < count && walk.Quad < QuadCount(room)) {
        if (!LightmapGathered(room, walk.Quad)) {
            ++walk.Quad;
            continue;
        }
        if (!walk.QuadReady)
            SetUpQuad(room, walk);
        const TTextureImage& lightmap = room.Lightmaps[static_cast<size_t>(walk.Quad)];
        const TVector3& normal = room.Quads[static_cast<size_t>(walk.Quad)].Normal;

        TTexelProbe& probe = probes[filled++];
        probe.Quad = walk.Quad;
        probe.Column = walk.Column;
        probe.Row = walk.Row;
        probe.Up = RandomUp(random, normal);
        float u = static_cast<float>(Ext(walk.Column) * walk.StepU);
        float v = static_cast<float>(Ext(walk.Row) * walk.StepV);
        probe.Centre = VectorAdd(walk.FirstCentre,
                                 VectorAdd(VectorScale(walk.DirectionU, u), VectorScale(walk.DirectionV, v)));

        // Columns outer, rows inner.
        if (++walk.Row >= ImageHeight(lightmap)) {
            walk.Row = 0;
            if (++walk.Column >= ImageWidth(lightmap)) {
                walk.Column = 0;
                ++walk.Quad;
                walk.QuadReady = false;
            }
        }
    }
    return filled;
}

void ProbeLight(const TVector3& colour, uint8_t light[3])
{
    // The probe's averages stay below 0.7, so these fit a byte (0..176).
    auto level = [](float c) { return static_cast<uint8_t>(std::lrint(255.0L * c)); };
    light[0] = level(colour.x);
    light[1] = level(colour.y);
    light[2] = level(colour.z);
}

void AddPassLight(TRoom& room, const uint8_t* light)
{
    for (int i = 0; i < QuadCount(room); ++i) {
        if (!LightmapGathered(room, i))
            continue;
        TTextureImage& lightmap = room.Lightmaps[static_cast<size_t>(i)];
        // Columns outer, rows inner, as the walk goes.
        for (int32_t column = 0; column < ImageWidth(lightmap); ++column)
            for (int32_t row = 0; row < ImageHeight(lightmap); ++row, light += 3)
                AddTexelColor(lightmap, column, row, light[0], light[1], light[2]);
    }
}

void AddProbeColour(TRoom& room, const TTexelProbe& probe, const TVector3& colour)
{
    uint8_t light[3];
    ProbeLight(colour, light);
    AddTexelColor(room.Lightmaps[static_cast<size_t>(probe.Quad)], probe.Column, probe.Row, light[0], light[1],
                  light[2]);
}
