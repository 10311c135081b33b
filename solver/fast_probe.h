// Many probe views per draw call. Each shape of the room (face or lamp) is
// drawn for all the views of a batch that may see it (solver/view_lists.h)
// in a few plain draw calls, surface times lightmap in one fragment pass, the
// lamps last; the whole batch is read back at once. Every probe of a pass
// sees the lightmaps uploaded before the pass, so the whole pass can be
// rendered this way and give what the one-by-one probe gives.
//
// Where the views go (TViewPlacement):
//   Tiles:  each view in its own 32 x 32 tile of one 2048 x 1024 target,
//           placed by the vertex shader and clipped to its tile by four clip
//           distances. The tiles spread over the rasteriser's bins, so the
//           GL's raster threads share them; a view's pixels differ from the
//           one-by-one probe's by a rounding step here and there at the edge
//           of a triangle (window coordinates away from the origin).
//   Layers: each view at the origin of its own layer of an array target, as
//           the one-by-one probe draws it, clipped by the GL to the view's
//           frustum: with the lightmaps filtered as the renderer filters
//           them, the same pixels but for a rare one where two faces meet at
//           the same depth (the renderer's lightmap pass multiplies such a
//           pixel twice; about one probe in 200 differs by one level in one
//           pixel). All layers fall into one raster bin, so one raster thread
//           does the work: the layout where the GL's rendering has one
//           thread anyway.
// How the lightmaps are sampled (TLightmapSampling):
//   Filtered:      GL_LINEAR, as the room renderer samples them.
//   NearestCopies: nearest-sampled copies made once per pass
//                  (solver/lightmap_copies.h): one texel read a fragment
//                  instead of four; each probe's average moves by a small
//                  fraction of a byte. Lightmaps over 32 texels a side keep
//                  the GL's filter.
//
// The views, weights and averaging are the probe's own (solver/probe.h).
#pragma once

#include "raster/probe_view.h"
#include "scene/room.h"
#include "scene/room_textures.h"
#include "solver/probe.h"

#include <cstdint>
#include <memory>
#include <string>

enum class TViewPlacement { Tiles, Layers };
enum class TLightmapSampling { Filtered, NearestCopies };

struct TFastProbeSettings {
    TViewPlacement Placement = TViewPlacement::Tiles;
    TLightmapSampling Sampling = TLightmapSampling::Filtered;
    // Views a batch. Tiles: at most 2048, the tiles of the target; Layers:
    // at most the GL's array layers (2048 here). Fewer in a room of many
    // faces, whose vertices would take more than about 32 MB a batch.
    int BatchSize = 2048;
};

// Batches in flight: two let the GL's own raster threads render one while
// the CPU reads back and averages the other.
constexpr int FastProbeSlots = 2;

// GL objects of the batched GL path, alive for one computation. Needs the context
// that made it to be current when it goes.
struct TFastProbe;

struct TFastProbeDeleter {
    void operator()(TFastProbe* probe) const;
};
using TFastProbePtr = std::unique_ptr<TFastProbe, TFastProbeDeleter>;

// Probes per batch.
int FastProbeBatchSize(const TFastProbe& fast);

// Makes the batched GL path's objects for the faces and lamps of `scene`
// (solver/probe_scene.h: its textures are the room's pictures, drawn with
// their GL textures in `textures`, which must outlive it) and the probe's
// view; the first form for the room's own faces and lamps
// (MakeSceneGeometry). Null, with `why` set, when the current context lacks
// what it needs (Tiles: OpenGL 3.3 shaders, four clip distances, two
// 2048 x 1024 targets; Layers: OpenGL 4.5 and a layer chosen by the vertex
// shader).
TFastProbePtr CreateFastProbe(const TRoom& room, const TRoomTextures& textures, const TProbe& probe,
                              const TFastProbeSettings& settings, std::string& why);
TFastProbePtr CreateFastProbe(const TRoom& room, const TProbeScene& scene, const TRoomTextures& textures,
                              const TProbe& probe, const TFastProbeSettings& settings, std::string& why);

// Takes the room's lightmaps as just uploaded into its textures (after every
// upload; the nearest copies are drawn here).
void TakeFastProbeLightmaps(TFastProbe& fast, const TRoom& room);

// A batch of up to FastProbeBatchSize() probes of a pass goes through four
// steps, each for one of two slots (target, views, fence, read-back rows), so
// that one batch renders while the CPU works on the other:
//   Prepare: computes the views of the probes into the next slot, and which
//            shapes each view can show; returns the slot.
//   Draw:    draws them with the lightmap textures as last uploaded and
//            starts the rendering without waiting for it.
//   Read:    waits for the slot's own rendering, then reads its target back.
//   Average: the average colour of each probe of the slot.
// The gathering runs Prepare and Draw for batch n + 1, then Read and Average
// for batch n. Each step adds its time to probe.Times and leaves the
// fixed-function state the room renderer expects (no program, texture unit
// 0 active); the framebuffer and view in force are the caller's to keep.
int PrepareFastProbes(TFastProbe& fast, TProbe& probe, const TTexelProbe* probes, int count);
void DrawFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, int slot, int count);
void ReadFastProbes(TFastProbe& fast, TProbe& probe, int slot, int count);
void AverageFastProbes(const TFastProbe& fast, TProbe& probe, int slot, int count, TVector3* colours);

