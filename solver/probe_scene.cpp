#include "solver/probe_scene.h"

#include "platform/gl_objects.h"
#include "solver/probe.h"

namespace {

// The texels of a picture as its texture holds them: the picture's own
// pixels where the GL keeps its size (GLU uploads such a picture as it is),
// otherwise level 0 read back from the GL (GLU scales a picture whose sides
// are not powers of two).
TTexels TexelsOf(const TTextureImage& image)
{
    int width = 0, height = 0;
    TextureLevelSize(image.TextureID, width, height);
    if (width == image.Width && height == image.Height && image.Pixels)
        return MakeTexels(width, height, image.Pixels.get());
    std::vector<uint8_t> texels;
    ReadTextureLevel(image.TextureID, width, height, texels);
    return MakeTexels(width, height, texels.data());
}

int LightmapTexture(const TRoom& room, size_t quad)
{
    return static_cast<int>(room.SurfaceTextures.size() + quad);
}

}  // namespace

TMatrix4 ProbeProjection(float scale)
{
    return PerspectiveMatrix(90, 1, ProbeNearPlane * scale, ProbeFarPlane * scale);
}

bool MakeProbeScene(const TRoom& room, int pixels, TProbeScene& scene, std::string& why)
{
    for (size_t i = 0; i < room.Quads.size(); ++i) {
        const TTextureImage& surface = room.SurfaceTextures[static_cast<size_t>(room.Quads[i].Surface)];
        if (!surface.TextureID || !room.Lightmaps[i].TextureID) {
            why = "quad " + std::to_string(i) + " has a picture without a texture";
            return false;
        }
    }
    scene = TProbeScene();
    scene.Pixels = pixels;
    scene.Scale = room.Scale;
    scene.Projection = ProbeProjection(room.Scale);
    for (size_t i = 0; i < room.Quads.size(); ++i) {
        const TRoomQuad& quad = room.Quads[i];
        TSceneQuad& drawn = scene.Quads.emplace_back();
        std::copy(std::begin(quad.Corners), std::end(quad.Corners), drawn.Corners);
        drawn.Normal = quad.Normal;
        drawn.Surface = quad.Surface;
        drawn.Lightmap = LightmapTexture(room, i);
    }
    for (const TLamp& lamp : room.Lamps) {
        TSceneLamp& drawn = scene.Lamps.emplace_back();
        drawn.Corners = LampCorners(room, lamp);
        drawn.Colour[0] = lamp.Colour.x;
        drawn.Colour[1] = lamp.Colour.y;
        drawn.Colour[2] = lamp.Colour.z;
    }
    scene.LampDraws = LampDrawsOf(scene.Lamps);
    scene.Clusters = ClusterQuads(scene.Quads, scene.Scale);
    IndexScenePoints(scene);
    for (const TTextureImage& surface : room.SurfaceTextures)
        scene.Textures.push_back(surface.TextureID ? TexelsOf(surface) : TTexels());
    scene.Textures.resize(room.SurfaceTextures.size() + room.Lightmaps.size());
    for (size_t i = 0; i < room.Lightmaps.size(); ++i)
        scene.Textures[static_cast<size_t>(LightmapTexture(room, i))] = TexelsOf(room.Lightmaps[i]);
    scene.Pool = MakeTexelPool(scene.Textures);
    return true;
}

void TakeSceneLightmaps(const TRoom& room, TProbeScene& scene)
{
    for (size_t i = 0; i < room.Lightmaps.size(); ++i) {
        const auto texture = static_cast<size_t>(LightmapTexture(room, i));
        scene.Textures[texture] = TexelsOf(room.Lightmaps[i]);
        RefillTexelPool(scene.Pool, scene.Textures, texture);
    }
}
