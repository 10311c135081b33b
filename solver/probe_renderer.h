// What renders the probe views of a pass: the gathering
// (solver/light_passes.h) walks the texels, hands batches of texel probes to a renderer and adds the
// colours it gives back. Three renderers:
//   Cpu:       the room drawn by the program's own rasteriser
//              (raster/probe_view.h) on every core; on this platform's
//              software GL its pixels are the GL's, byte for byte.
//   Gl:        many views per GL draw call, one read-back a batch
//              (solver/fast_probe.h): the fast way where a graphics card
//              renders.
//   Reference: one clear, one drawing of the room, one read-back and one
//              average per probe (solver/gl_probe.h); the way the others
//              are checked against.
// The two GL renderers need the GL context they were made with to be
// current whenever they are called; they keep textures of the room of their
// own (uploading the lightmaps when they take them) and give the caller's
// framebuffer and view back after every call, so the caller may draw with
// the context between batches. The Cpu renderer never calls the GL.
// All three use the probe's own views, weights and averaging: the same seed
// gives the same light, to the byte on the Cpu path here, within the
// agreement contract (every byte within 4, mean below 0.5) elsewhere.
#pragma once

#include "raster/pixel_code.h"
#include "scene/room.h"
#include "solver/probe.h"
#include "solver/probe_path.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The path the program takes when nobody chooses: the Cpu path where the
// current context's GL is a software rasteriser, otherwise the Gl path.
// Needs a current context (without one, the Cpu path is the only one).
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
    // The room's lightmaps after a pass has added its light (the renderer
    // was made with the lightmaps as they stood before the first pass).
    virtual void TakeLightmaps(const TRoom& room) = 0;
    // A batch goes through Start and Finish; the gathering starts the next
    // batch before it finishes the one before, so a renderer may work on
    // one while the gathering adds the light of the other. After Finish the
    // batch's Colours hold the probes' averages.
    virtual void Start(TProbeBatch& batch) = 0;
    virtual void Finish(TProbeBatch& batch) = 0;
};

// A renderer of `path` for the room as LoadRoom left it and the probe as
// PrepareProbe set it up (the GL paths with a current context). Null, with
// `why` set, where the path cannot run here.
std::unique_ptr<TProbeRenderer> MakeProbeRenderer(TProbePath path, const TRoom& room, TProbe& probe,
                                                  const TRendererSettings& settings, std::string& why);
// The renderer of `asked` where it can run here, otherwise of the next path
// that can, in the order Cpu, Gl, Reference; each path passed over is told
// to `notice` with its reason. Raises std::runtime_error where none can
// (the Reference path always can with a current context).
std::unique_ptr<TProbeRenderer> MakeRendererOrNext(TProbePath asked, const TRoom& room, TProbe& probe,
                                                   const TRendererSettings& settings,
                                                   const std::function<void(const std::string&)>& notice);

// The three, for MakeProbeRenderer.
std::unique_ptr<TProbeRenderer> MakeCpuRenderer(const TRoom& room, TProbe& probe, const TRendererSettings& settings,
                                                std::string& why);
std::unique_ptr<TProbeRenderer> MakeGlRenderer(const TRoom& room, TProbe& probe, std::string& why);
std::unique_ptr<TProbeRenderer> MakeReferenceRenderer(const TRoom& room, TProbe& probe);
