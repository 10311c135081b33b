// What renders the probe views of a pass: the gathering (solver/gather.h)
// walks the texels, hands batches of texel probes to a renderer and adds the
// colours it gives back. Three renderers:
//   Cpu:       the room drawn by the program's own rasteriser
//              (raster/probe_view.h) on every core; on this platform's
//              software GL its pixels are the GL's, byte for byte.
//   Gl:        many views per GL draw call, one read-back a batch
//              (solver/fast_probe.h): the fast way where a graphics card
//              renders.
//   Reference: one clear, one drawing of the room, one read-back and one
//              average per probe, as the probe itself does it
//              (solver/probe.h); the way the others are checked against.
// All three use the probe's own views, weights and averaging: the same seed
// gives the same light, to the byte on the Cpu path here, within the
// agreement contract (every byte within 4, mean below 0.5) elsewhere.
#pragma once

#include "raster/pixel_code.h"
#include "scene/room.h"
#include "solver/probe.h"
#include "solver/probe_path.h"

#include <memory>
#include <string>
#include <vector>

// The path the program takes when nobody chooses: the Cpu path where the
// current context's GL is a software rasteriser, otherwise the Gl path.
TProbePath DefaultProbePath();

// A batch of texel probes and, once rendered, their colours.
struct TProbeBatch {
    std::vector<TTexelProbe> Probes;
    std::vector<TVector3> Colours;
    int Count = 0;
    int Slot = -1;  // the renderer's own use
};

struct TRendererSettings {
    int Threads = 0;  // Cpu: threads that draw views; 0 = the usable cores
    TPixelCode PixelCode = TPixelCode::Best;  // Cpu: the code of the per-pixel work
};

class TProbeRenderer {
public:
    virtual ~TProbeRenderer() = default;
    virtual TProbePath Path() const = 0;
    // The most probes a batch holds.
    virtual int BatchSize() const = 0;
    // The fewest probes the gathering may cut a batch to where probes are
    // slow to render (a large room), so that a batch still ends within a
    // few hundredths of a second: a Cancel waits for the batch under way.
    virtual int SmallestBatch() const { return BatchSize(); }
    // The room's lightmaps as uploaded last: after BuildRoom and after the
    // upload at the end of every pass.
    virtual void TakeLightmaps(const TRoom& room) = 0;
    // A batch goes through Start and Finish; the gathering starts the next
    // batch before it finishes the one before, so a renderer may work on
    // one while the gathering adds the light of the other. After Finish the
    // batch's Colours hold the probes' averages. Each leaves the GL state
    // the room renderer expects and the probe's view bound.
    virtual void Start(TProbeBatch& batch) = 0;
    virtual void Finish(TProbeBatch& batch) = 0;
};

// A renderer of `path` for the room as BuildRoom left it and the probe as
// SetProbeView, AllocProbePixels and BuildProbeWeights set it up, with the
// context that holds the room's textures current. Null, with `why` set,
// where the path cannot run here.
std::unique_ptr<TProbeRenderer> MakeProbeRenderer(TProbePath path, const TRoom& room, TProbe& probe,
                                                  const TRendererSettings& settings, std::string& why);

// The three, for MakeProbeRenderer.
std::unique_ptr<TProbeRenderer> MakeCpuRenderer(const TRoom& room, TProbe& probe, const TRendererSettings& settings,
                                                std::string& why);
std::unique_ptr<TProbeRenderer> MakeGlRenderer(const TRoom& room, TProbe& probe, std::string& why);
std::unique_ptr<TProbeRenderer> MakeReferenceRenderer(const TRoom& room, TProbe& probe);
