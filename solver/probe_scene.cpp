/*
 * Builds the CPU rasteriser's copy of a room: faces with their picture and lightmap coordinates,
 * lamps, the face tree, and the texels of every picture. MakeSceneGeometry copies only the
 * geometry. MakeProbeScene checks the view size and that each face's pictures have pixels, then
 * fills Textures with the surface slots followed by the lightmaps, which is the indexing
 * LightmapTexture and TexturePicture share. TakeSceneLightmaps must follow a MakeProbeScene that
 * succeeded, since it overwrites the lightmap slots of Textures in place.
 */
#include "solver/probe_scene.h"

#include "raster/gl_arithmetic.h"
#include "scene/picture_texels.h"
#include "solver/probe.h"

namespace {

bool HasPicture(const TTextureImage& image)
{
    // A picture counts only with pixel data and both sides positive; a 0 x 4 image with pixels
    // fails.
    return image.Pixels && image.Width > 0 && image.Height > 0;
}

}  // namespace

int LightmapTexture(const TRoom& room, size_t lightmap)
{
    // Lightmaps follow the surface slots: with 5 surface textures, lightmap 2 is texture 7.
    return static_cast<int>(room.SurfaceTextures.size() + lightmap);
}

const TTextureImage& TexturePicture(const TRoom& room, int texture)
{
    const auto k = static_cast<size_t>(texture);
    // The inverse of LightmapTexture: texture 7 with 5 surface slots gives Lightmaps[2]. The index
    // must lie below the surface count plus the lightmap count.
    return k < room.SurfaceTextures.size() ? room.SurfaceTextures[k] : room.Lightmaps[k - room.SurfaceTextures.size()];
}

TMatrix4 ProbeProjection(float scale)
{
    return PerspectiveMatrix(90, 1, ProbeNearPlane * scale, ProbeFarPlane * scale);
}

void MakeSceneGeometry(const TRoom& room, TProbeScene& scene)
{
    // Reset first, so faces and lamps of an earlier scene do not remain under the emplace_back
    // calls below.
    scene = TProbeScene();
    scene.Scale = room.Scale;
    scene.Projection = ProbeProjection(room.Scale);
    for (const TRoomFace& from : room.Faces) {
        TSceneFace& face = scene.Faces.emplace_back();
        face.CornerCount = from.CornerCount;
        for (int k = 0; k < from.CornerCount; ++k) {
            face.Corners[k] = from.Corners[k];
            face.SurfaceS[k] = from.SurfaceCoords[k].S;
            face.SurfaceT[k] = from.SurfaceCoords[k].T;
            face.LightS[k] = from.LightmapCoords[k].S;
            face.LightT[k] = from.LightmapCoords[k].T;
        }
        face.Normal = from.Normal;
        face.Surface = from.Surface;
        // Holds a texture index, not a lightmap index, so Textures and TexturePicture take it
        // directly.
        face.Lightmap = LightmapTexture(room, static_cast<size_t>(from.Lightmap));
    }
    for (const TLamp& lamp : room.Lamps) {
        TSceneLamp& drawn = scene.Lamps.emplace_back();
        drawn.Corners = LampCorners(room, lamp);
        drawn.Colour[0] = lamp.Colour.x;
        drawn.Colour[1] = lamp.Colour.y;
        drawn.Colour[2] = lamp.Colour.z;
    }
    scene.LampDraws = LampDrawsOf(scene.Lamps);
    // The tree is built only once every face is in place; IndexSceneFaces runs last, on the
    // finished scene.
    scene.Tree = BuildFaceTree(scene.Faces, scene.Scale);
    IndexSceneFaces(scene);
}

bool MakeProbeScene(const TRoom& room, int pixels, TProbeScene& scene, std::string& why)
{
    // The per-pixel code works in whole rows of eight pixels.
    if (pixels < 8 || pixels % 8 != 0) {
        // For example, 12 fails (12 % 8 = 4) and 16 passes.
        why = "its views are " + std::to_string(pixels) + " pixels a side, not a multiple of 8";
        return false;
    }
    MakeSceneGeometry(room, scene);
    for (size_t i = 0; i < scene.Faces.size(); ++i) {
        const TSceneFace& face = scene.Faces[i];
        // Checked before any texels are made; on failure the scene is cleared, so no half-made
        // geometry is left behind.
        if (!HasPicture(TexturePicture(room, face.Surface)) || !HasPicture(TexturePicture(room, face.Lightmap))) {
            why = "face " + std::to_string(i) + " has a picture without pixels";
            scene = TProbeScene();
            return false;
        }
    }
    scene.Pixels = pixels;
    for (size_t slot = 0; slot < room.SurfaceTextures.size(); ++slot) {
        const TTextureImage& surface = room.SurfaceTextures[slot];
        // A slot without pixels still gets an empty TTexels, so later slots keep their indices.
        scene.Textures.push_back(HasPicture(surface) ? PictureTexels(surface, room.SurfaceWraps[slot]) : TTexels());
    }
    scene.Textures.resize(room.SurfaceTextures.size() + room.Lightmaps.size());
    // Lightmaps are clamped to their edges, whatever wrap the surface slots use.
    for (size_t i = 0; i < room.Lightmaps.size(); ++i)
        scene.Textures[static_cast<size_t>(LightmapTexture(room, i))] =
            PictureTexels(room.Lightmaps[i], TTextureWrap::ClampToEdge);
    PoolSceneTextures(scene);
    return true;
}

void TakeSceneLightmaps(const TRoom& room, TProbeScene& scene)
{
    std::vector<size_t> changed;
    for (size_t i = 0; i < room.Lightmaps.size(); ++i) {
        const auto texture = static_cast<size_t>(LightmapTexture(room, i));
        scene.Textures[texture] = PictureTexels(room.Lightmaps[i], TTextureWrap::ClampToEdge);
        changed.push_back(texture);
    }
    // Only the lightmap slots are reported as changed; surface texels stay as they were.
    RefillSceneTextures(scene, changed);
}
