#include "solver/texel_walk.h"

#include <cmath>

namespace {

using Ext = long double;

void SetUpQuad(const TRoom& room, TPassWalk& walk)
{
    const TRoomFace& quad = room.Faces[static_cast<size_t>(walk.Lightmap)];
    const TTextureImage& lightmap = room.Lightmaps[static_cast<size_t>(walk.Lightmap)];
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

int LightmapCount(const TRoom& room)
{
    return static_cast<int>(room.Lightmaps.size());
}

bool IsAtlas(const TRoom& room)
{
    return room.Layout.Kind == TLayoutKind::Atlas;
}

// The probe of texel (column, row) of lightmap `lightmap`, looking from
// `centre` on `face` along its normal, its roll drawn from `random`.
TTexelProbe TexelProbe(const TRoom& room, int face, int lightmap, int32_t column, int32_t row,
                       const TVector3& centre, TRandom& random)
{
    TTexelProbe probe;
    probe.Face = face;
    probe.Lightmap = lightmap;
    probe.Column = column;
    probe.Row = row;
    probe.Centre = centre;
    probe.Normal = room.Faces[static_cast<size_t>(face)].Normal;
    probe.Up = RandomUp(random, probe.Normal);
    return probe;
}

// The next probes of a quad's own lightmap: its texels' centres, columns
// outer, rows inner.
int NextQuadTexels(const TRoom& room, TPassWalk& walk, TRandom& random, TTexelProbe* probes, int count)
{
    int filled = 0;
    while (filled < count && walk.Lightmap < LightmapCount(room)) {
        if (!LightmapGathered(room, walk.Lightmap)) {
            ++walk.Lightmap;
            continue;
        }
        if (!walk.QuadReady)
            SetUpQuad(room, walk);
        const TTextureImage& lightmap = room.Lightmaps[static_cast<size_t>(walk.Lightmap)];
        const float u = static_cast<float>(Ext(walk.Column) * walk.StepU);
        const float v = static_cast<float>(Ext(walk.Row) * walk.StepV);
        const TVector3 centre =
            VectorAdd(walk.FirstCentre, VectorAdd(VectorScale(walk.DirectionU, u), VectorScale(walk.DirectionV, v)));
        probes[filled++] = TexelProbe(room, walk.Lightmap, walk.Lightmap, walk.Column, walk.Row, centre, random);

        // Columns outer, rows inner.
        if (++walk.Row >= ImageHeight(lightmap)) {
            walk.Row = 0;
            if (++walk.Column >= ImageWidth(lightmap)) {
                walk.Column = 0;
                ++walk.Lightmap;
                walk.QuadReady = false;
            }
        }
    }
    return filled;
}

// The next probes of an atlas: its pages' texels that gather, in order.
int NextAtlasTexels(const TRoom& room, TPassWalk& walk, TRandom& random, TTexelProbe* probes, int count)
{
    int filled = 0;
    while (filled < count && walk.Lightmap < LightmapCount(room)) {
        const TAtlasPage& page = room.Layout.Pages[static_cast<size_t>(walk.Lightmap)];
        if (!LightmapGathered(room, walk.Lightmap) || walk.Texel >= page.Texels.size()) {
            ++walk.Lightmap;
            walk.Texel = 0;
            continue;
        }
        const TAtlasTexel& texel = page.Texels[walk.Texel++];
        probes[filled++] = TexelProbe(room, texel.Face, walk.Lightmap, texel.Column, texel.Row, texel.Point, random);
    }
    return filled;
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
    for (int i = 0; i < LightmapCount(room); ++i) {
        const TTextureImage& image = room.Lightmaps[static_cast<size_t>(i)];
        if (!image.Pixels && ImageWidth(image) > 0 && ImageHeight(image) > 0)
            without.push_back(i);
    }
    return without;
}

int64_t TexelsPerPass(const TRoom& room)
{
    int64_t texels = 0;
    for (int i = 0; i < LightmapCount(room); ++i) {
        if (!LightmapGathered(room, i))
            continue;
        const TTextureImage& lightmap = room.Lightmaps[static_cast<size_t>(i)];
        texels += IsAtlas(room) ? static_cast<int64_t>(room.Layout.Pages[static_cast<size_t>(i)].Texels.size())
                                : static_cast<int64_t>(ImageWidth(lightmap)) * ImageHeight(lightmap);
    }
    return texels;
}

int NextTexelProbes(const TRoom& room, TPassWalk& walk, TRandom& random, TTexelProbe* probes, int count)
{
    return IsAtlas(room) ? NextAtlasTexels(room, walk, random, probes, count)
                         : NextQuadTexels(room, walk, random, probes, count);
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
    for (int i = 0; i < LightmapCount(room); ++i) {
        if (!LightmapGathered(room, i))
            continue;
        TTextureImage& lightmap = room.Lightmaps[static_cast<size_t>(i)];
        if (IsAtlas(room)) {
            for (const TAtlasTexel& texel : room.Layout.Pages[static_cast<size_t>(i)].Texels) {
                AddTexelColor(lightmap, texel.Column, texel.Row, light[0], light[1], light[2]);
                light += 3;
            }
            continue;
        }
        // Columns outer, rows inner, as the walk goes.
        for (int32_t column = 0; column < ImageWidth(lightmap); ++column)
            for (int32_t row = 0; row < ImageHeight(lightmap); ++row, light += 3)
                AddTexelColor(lightmap, column, row, light[0], light[1], light[2]);
    }
    if (IsAtlas(room)) {
        std::vector<uint8_t*> pages;
        for (TTextureImage& page : room.Lightmaps)
            pages.push_back(page.Pixels.get());
        FillPadding(room.Layout, pages);
    }
}

void AddProbeColour(TRoom& room, const TTexelProbe& probe, const TVector3& colour)
{
    uint8_t light[3];
    ProbeLight(colour, light);
    AddTexelColor(room.Lightmaps[static_cast<size_t>(probe.Lightmap)], probe.Column, probe.Row, light[0], light[1],
                  light[2]);
}
