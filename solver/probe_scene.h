// The room as every drawing of its probe views draws it: its faces with the
// coordinates of their pictures, its lamps, and for the CPU rasteriser
// (raster/probe_view.h) the texels of every picture as the GL holds them
// after upload (computed from the pictures' pixels, image/texture_level.h).
// Made once a computation, without the GL; the lightmaps' texels are taken
// again after every pass.
#pragma once

#include "raster/probe_view.h"
#include "scene/room.h"

#include <string>

// The scene's textures are the room's surface pictures, slot by slot, then
// its lightmaps: the texture of lightmap i, and the picture of texture k.
int LightmapTexture(const TRoom& room, size_t lightmap);
const TTextureImage& TexturePicture(const TRoom& room, int texture);

// The room's faces, in drawing order, and its lamps where the lamp side
// puts them, with the scale and the probe's projection; no texels. Every
// quad of today's rooms is a face whose surface picture and lightmap both
// lie on it by the corner rule (QuadCornerCoords).
void MakeSceneGeometry(const TRoom& room, TProbeScene& scene);

// The scene of a built room for a probe view of `pixels` x `pixels` with
// clipping planes at `scale` times the built-in room's. False, with `why`
// set, for a room the CPU path cannot draw as the GL would (a face whose
// surface or lightmap has no pixels: the GL would draw it with whatever
// texture it had before, or with whatever texture is bound), and for views
// whose side is not a multiple of 8 pixels.
bool MakeProbeScene(const TRoom& room, int pixels, TProbeScene& scene, std::string& why);

// Takes the room's lightmaps as their pixels stand, which is as they were
// uploaded last when called after an upload.
void TakeSceneLightmaps(const TRoom& room, TProbeScene& scene);

// The probe's projection: 90 degrees, square, planes 0.1 and 1000 times the
// room's scale.
TMatrix4 ProbeProjection(float scale);
