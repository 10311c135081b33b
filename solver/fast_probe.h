// Many probe views per draw call. Each probe of a batch gets its own 32 x 32
// tile of one large off-screen target; each shape of the room (quad or lamp)
// is drawn for all the views of the batch that may see it (solver/
// view_lists.h) in a few plain draw calls, each view placed in its tile and
// clipped to it by the vertex shader, surface times lightmap in one fragment
// pass, the lamps last; the whole batch is read back at once. Every probe of
// a pass sees the lightmaps uploaded before the pass, so the whole pass can
// be rendered this way and give what the one-by-one probe gives, up to a
// rounding step here and there at the edge of a triangle.
//
// The views, weights and averaging are the probe's own (solver/probe.h).
#pragma once

#include "scene/room.h"
#include "solver/probe.h"

#include <memory>
#include <string>

// GL objects of the fast path, alive for one computation. Needs the context
// that made it to be current when it goes.
struct TFastProbe;

struct TFastProbeDeleter {
    void operator()(TFastProbe* probe) const;
};
using TFastProbePtr = std::unique_ptr<TFastProbe, TFastProbeDeleter>;

// Probes per batch: the tiles of the target.
int FastProbeBatchSize();

// Makes the fast path's objects for the room as BuildRoom left it (its
// quads, surfaces, lamps and lamp side are read here) and the probe view
// SetProbeView set. Null, with `why` set, when the current context lacks
// what it needs (OpenGL 3.3 shaders, buffer textures, four clip distances,
// two 2048 x 1024 targets). Leaves the probe's view bound again.
TFastProbePtr CreateFastProbe(const TRoom& room, const TProbe& probe, std::string& why);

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
// 0 active) and the probe's own framebuffer and view bound again.
int PrepareFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, const TTexelProbe* probes, int count);
void DrawFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, int slot, int count);
void ReadFastProbes(TFastProbe& fast, TProbe& probe, int slot, int count);
void AverageFastProbes(const TFastProbe& fast, TProbe& probe, int slot, int count, TVector3* colours);
// All four steps for one batch.
void RenderFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, const TTexelProbe* probes, int count,
                      TVector3* colours);
