#include "solver/probe_scene.h"

#include "image/texture_level.h"
#include "solver/probe.h"

namespace {

// The texels of a picture as its texture holds them after the upload: the
// picture itself where GLU keeps its size, otherwise the picture scaled as
// GLU scales it (image/texture_level.h). Computed from the pixels, so the
// scene is made without the GL.
TTexels TexelsOf(const TTextureImage& image)
{
    if (UploadKeepsPicture(image.Width, image.Height))
        return MakeTexels(image.Width, image.Height, image.Pixels.get());
    std::vector<uint8_t> level;
    TLevelSize size;
    UploadedLevel(image.Width, image.Height, image.Pixels.get(), level, size);
    return MakeTexels(size.Width, size.Height, level.data());
}

bool HasPicture(const TTextureImage& image)
{
    return image.Pixels && image.Width > 0 && image.Height > 0;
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
    // The per-pixel code works in whole rows of eight pixels.
    if (pixels < 8 || pixels % 8 != 0) {
        why = "its views are " + std::to_string(pixels) + " pixels a side, not a multiple of 8";
        return false;
    }
    if (room.Layout.Kind != TLayoutKind::LightmapPerQuad) {
        why = "draws rooms of quads with a lightmap each only";
        return false;
    }
    for (size_t i = 0; i < room.Faces.size(); ++i) {
        const TTextureImage& surface = room.SurfaceTextures[static_cast<size_t>(room.Faces[i].Surface)];
        if (!HasPicture(surface) || !HasPicture(room.Lightmaps[i])) {
            why = "quad " + std::to_string(i) + " has a picture without pixels";
            return false;
        }
    }
    scene = TProbeScene();
    scene.Pixels = pixels;
    scene.Scale = room.Scale;
    scene.Projection = ProbeProjection(room.Scale);
    for (size_t i = 0; i < room.Faces.size(); ++i) {
        const TRoomFace& quad = room.Faces[i];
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
        scene.Textures.push_back(HasPicture(surface) ? TexelsOf(surface) : TTexels());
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
