// Lightmap gathering: fills the lightmaps of the room with the light that
// reaches each texel, in eight passes. In every pass each texel of each
// lightmap is probed (solver/probe.h) from its centre, looking along its
// quad's normal with a random roll about it, and the average colour the probe
// sees is added to the texel. Pass 1 brings the lamps' direct light; later
// passes see the light gathered so far and bring in what bounces between the
// surfaces.
//
// The gathering drives the renderer and the probe but never creates a
// context: the caller makes one current (the window's, or a headless one).
// This is the GL shell around the passes of solver/light_passes.h, which
// run on CPU data (and, with the cpu renderer, without the GL at all).
//
// Using it from the window:
//
//     TGatherOptions options;
//     options.SceneFolder = "";                      // black.bmp etc. here
//     options.MainViewSize = [&] { return TViewSize{panel->w(), panel->h()}; };
//     options.Progress = [&](const TGatherProgress& p) {
//         ShowProgress(p);                           // pass p.Pass of 8 ...
//         Fl::check();                               // frames, clicks
//         return !CancelAsked;                       // false stops it
//     };
//     TGatherResult result = CreateLightmaps(room, options);
//
// Progress runs between batches (at most every 40 ms), with the window's
// own GL state in force: the framebuffer bound before the computation, the
// main view of MainViewSize, no shader program. The event loop may draw
// frames then; the computation sets its own state again before it draws
// more probes. Each pass ends with an upload of all lightmaps, so frames
// drawn in later callbacks show the light gathered so far.
//
// Returning false from Progress cancels the computation after the batch that
// just ran: the lightmaps go back to the light of the passes completed
// (result.PassesDone of them), are uploaded again, and the main view is
// restored. Exceptions (a missing scene file) end the computation at once,
// as they end the command; one thrown during a pass leaves the lightmaps
// with the light of the passes completed too.
#pragma once

#include "scene/room.h"
#include "solver/light_passes.h"
#include "solver/probe.h"
#include "solver/probe_renderer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TViewSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

// The passes' options (Seed, Threads, Progress, ReportInterval,
// PassCompleted, Share) and the GL shell's own.
struct TGatherOptions : TPassOptions {
    std::string SceneFolder;  // holds black.bmp and the scene's surface pictures; "" = here
    // How the probe views are rendered (solver/probe_renderer.h); none: the
    // default for this context. A path that cannot run here falls back to
    // the next (Cpu, Gl, Reference) with a notice.
    std::optional<TProbePath> Path;
    // The size of the main view, asked for whenever it is restored (the window
    // may be resized meanwhile). Empty: the viewport in force at the start.
    std::function<TViewSize()> MainViewSize;
    // One-line notices of this computation, e.g. that a path cannot run here.
    std::function<void(const std::string&)> Notice;
};

// The whole create command: BuildRoom, the probe set-up, the eight passes
// (solver/light_passes.h) with an upload of the lightmaps after each,
// SetMainView. Needs a current context.
TGatherResult CreateLightmaps(TRoom& room, const TGatherOptions& options);

// One reference pass over all texels of all lightmaps, then the upload of
// all lightmaps. Needs the probe set up (SetProbeView, AllocProbePixels,
// BuildProbeWeights).
void GatherPass(TRoom& room, TProbe& probe);
