// Many probe views per draw call. Each probe of a batch gets its own 32 x 32
// tile of one large off-screen target; the room is drawn once per quad for
// all the probes of the batch (instanced, each instance placed in its tile
// and clipped to it), and the whole batch is read back at once. Every probe
// of a pass sees the lightmaps uploaded before the pass, so the whole pass can
// be rendered this way and give what the one-by-one probe gives, up to a
// rounding step here and there at the edges of a tile.
//
// The views, weights and averaging are the probe's own (solver/probe.h):
// each tile is copied into ProbePixels and averaged by AverageProbe.
#pragma once

#include "math/vector.h"
#include "platform/gl_objects.h"
#include "solver/gather.h"

#include <memory>
#include <string>
#include <vector>

// GL objects of the fast path, alive for one computation. Needs the context
// that made it to be current when it goes.
struct TFastProbe;

struct TFastProbeDeleter {
    void operator()(TFastProbe* probe) const;
};
using TFastProbePtr = std::unique_ptr<TFastProbe, TFastProbeDeleter>;

// Probes per batch: the tiles of the target.
int FastProbeBatchSize();

// Makes the fast path's objects for the room as BuildRoom left it (its quads
// and LampSide are read here). Null, with `why` set, when the current
// context lacks what it needs (OpenGL 3.3 shaders, instancing, four clip
// distances, a 2048 x 2048 target).
TFastProbePtr CreateFastProbe(std::string& why);

// Draws up to FastProbeBatchSize() probes of a pass with the lightmap
// textures as last uploaded, into the next of two targets, and starts the
// rendering without waiting for it. Returns the target's slot for
// CollectFastProbes. Two batches may be in flight: the second one's drawing
// overlaps the first one's read-back and averaging.
int SubmitFastProbes(TFastProbe& probe, const TTexelProbe* probes, int count, TGatherTimes& times);
// Reads back the batch drawn into `slot` (waiting for it) and writes each
// probe's average colour.
void CollectFastProbes(TFastProbe& probe, int slot, int count, TVector3* colours, TGatherTimes& times);
// Both of the above for one batch.
void RenderFastProbes(TFastProbe& probe, const TTexelProbe* probes, int count, TVector3* colours,
                      TGatherTimes& times);
// Each of these leaves the fixed-function state DrawRoom expects (no program,
// texture unit 0 active) and the probe's own framebuffer and view bound again
// (ApplyProbeView).
