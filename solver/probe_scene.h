// The room as the CPU rasteriser draws it (raster/probe_view.h): its quads,
// lamps and the texels of every picture as the GL holds them after upload.
// Made once a computation, with the context that holds the room's textures
// current; the lightmaps' texels are taken again after every pass.
#pragma once

#include "raster/probe_view.h"
#include "scene/room.h"

#include <string>

// The scene of a built room for a probe view of `pixels` x `pixels` with
// clipping planes at `scale` times the built-in room's. False, with `why`
// set, for a room the CPU path cannot draw as the GL would (a quad whose
// surface or lightmap has no texture: the GL would draw it with whatever
// texture is bound).
bool MakeProbeScene(const TRoom& room, int pixels, TProbeScene& scene, std::string& why);

// Takes the room's lightmaps as they were uploaded last.
void TakeSceneLightmaps(const TRoom& room, TProbeScene& scene);

// The probe's projection: 90 degrees, square, planes 0.1 and 1000 times the
// room's scale.
TMatrix4 ProbeProjection(float scale);
