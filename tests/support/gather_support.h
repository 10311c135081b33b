// What the tests do around the gathering with the GL: a room loaded afresh
// and lit (the window's Create without the window), and one pass of the GL's
// one-at-a-time probe over every texel, the way the gathering's first
// version lit a room.
#pragma once

#include "scene/room.h"
#include "scene/room_textures.h"
#include "solver/fast_probe.h"
#include "solver/gl_probe.h"
#include "solver/light_passes.h"
#include "solver/probe.h"

#include <string>

// LoadRoom from `sceneFolder`, then GatherLight. The GL paths need the
// test's context current.
TGatherResult LoadAndGather(TRoom& room, const std::string& sceneFolder, const TPassOptions& options);

// One pass over all texels of all lightmaps with the GL's probe (set up with
// SetProbeView and AllocProbePixels), each probe's light added at once, then
// the lightmaps' textures made again.
void GatherPass(TRoom& room, TRoomTextures& textures, TProbe& probe, TGlProbe& gl);

// The batched GL path's four steps for one batch.
void RenderFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, const TTexelProbe* probes, int count,
                      TVector3* colours);
