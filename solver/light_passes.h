// The gathering's passes on CPU data: for each of the eight passes, the walk
// over every texel (solver/texel_walk.h), batches of texel probes through a
// renderer (solver/probe_renderer.h), and the light they bring added to the
// lightmaps' pixels once the pass is over. Every probe of a pass sees the
// lightmaps as they stood when the pass began, so a pass can be split
// between processes (TPassShare) and nothing but the light of its probes
// needs to be exchanged.
//
// GatherLight is the way in: a room already loaded (LoadRoom: quads set,
// every picture in pixels, the lightmaps at their start light), the probe
// prepared, a renderer of the path asked for made (or of the next that can
// run), and the passes run. On the Cpu path it never calls the GL and runs
// on any thread; the GL paths need a current context, which the caller may
// use between batches (in Progress and PassCompleted) to draw with: the GL
// renderers give its framebuffer and view back after every batch, and keep
// textures of their own. RunLightPasses runs the passes alone with a
// renderer and probe of the caller's.
//
// Progress runs between batches (at most every ReportInterval seconds).
// Returning false cancels the computation after the batch that just ran:
// the lightmaps keep the light of the passes completed (result.PassesDone
// of them). An exception ends the computation at once, the lightmaps again
// with the light of the passes completed.
#pragma once

#include "scene/room.h"
#include "solver/probe.h"
#include "solver/probe_path.h"
#include "solver/probe_renderer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr int GatherPasses = 8;

struct TGatherProgress {
    int Pass = 0;             // 1 .. GatherPasses: the pass running (or just finished)
    int Face = 0;             // face whose texels were probed last
    int64_t ProbesDone = 0;   // over the whole computation (a shared pass: this process's share, scaled to the pass)
    int64_t ProbesTotal = 0;  // GatherPasses * texels of all lightmaps with pixels
    double Seconds = 0;       // since the computation started
};

struct TGatherResult {
    bool Completed = false;
    int PassesDone = 0;
    uint32_t Seed = 0;
    // Probes whose light was gathered, the passes cancelled included; a
    // shared pass counts every process's probes.
    int64_t Probes = 0;
    double Seconds = 0;   // the whole computation, room building included
    TProbePath PathUsed = TProbePath::Reference;
    // Lightmaps that have a size but no pixels (their start picture was
    // refused by the reader): the gathering leaves them out.
    std::vector<int> SkippedLightmaps;
    TProbeTimes Times;
    double ExchangeSeconds = 0;  // a shared computation's exchanges, waiting for the others included
};

// How the probes of each pass are split between the processes of one
// computation, and how the light each computed reaches all of them. Every
// process walks every texel and draws every roll (so their generators stay
// in step) and renders a contiguous share of the pass's probes, in walk
// order; the light of a probe is three bytes (red, green, blue, as added to
// its texel).
class TPassShare {
public:
    virtual ~TPassShare() = default;
    // This process's share of a pass of `probes`: [first, first + count).
    virtual void Mine(int64_t probes, int64_t& first, int64_t& count) = 0;
    // Every process's light of a pass of `probes`, in walk order, into `all`
    // (3 * probes bytes); `mine` holds this process's 3 * count bytes.
    // Raises an exception when another process has failed.
    virtual void Exchange(const std::vector<uint8_t>& mine, int64_t probes, std::vector<uint8_t>& all) = 0;
};

// The contiguous share of a pass of `probes` that process `rank` of
// `processes` renders: in rank order, the first probes % processes
// processes taking one probe more than the others.
void ShareOfPass(int64_t probes, int rank, int processes, int64_t& first, int64_t& count);

// What a computation's passes take besides the room.
struct TPassOptions {
    std::optional<uint32_t> Seed;  // none: the time of day in milliseconds
    int Threads = 0;  // the Cpu path's threads; 0 = the usable cores
    // The Cpu path's per-pixel code: the best this processor runs, or the
    // plain one (the same bytes, slower; for checking that they agree).
    TPixelCode PixelCode = TPixelCode::Best;
    // Called between batches; false cancels. Empty: runs to the end.
    std::function<bool(const TGatherProgress&)> Progress;
    // Progress is called in the middle of a pass at most this often
    // (seconds), which keeps frames and the progress bar moving. 0: after
    // every batch. Each pass's end is always reported.
    double ReportInterval = 0.04;
    // Called after each completed pass, with the lightmaps' pixels holding
    // the light gathered so far (what an upload would take), before Progress
    // reports the pass's end.
    std::function<void(int pass, const TRoom& room)> PassCompleted;
    // The processes that share the passes; null: this one renders them all.
    // A shared computation must not be cancelled by one process alone.
    TPassShare* Share = nullptr;
    // How the probe views are rendered (solver/probe_renderer.h); a path
    // that cannot run here falls back to the next (Cpu, Gl, Reference), told
    // to Notice. None: the Cpu path (DefaultProbePath tells the path for a
    // context at hand).
    std::optional<TProbePath> Path;
    // One-line notices of this computation, e.g. that a path cannot run here.
    std::function<void(const std::string&)> Notice;
};

// The whole computation: the room as LoadRoom left it (quads, lamps, every
// surface and lightmap in pixels, the lightmaps holding their start light).
// Raises std::runtime_error where no path can draw the room here (on the
// Cpu path alone, a room with a picture without pixels).
TGatherResult GatherLight(TRoom& room, const TPassOptions& options);

// The passes alone, until all have run or Progress cancels, with the probe
// and renderer set up for the room; progress counts seconds from `start` (a
// SecondsNow()). Sets PassesDone, Probes, ExchangeSeconds and Completed of
// `result`.
void RunLightPasses(TRoom& room, TProbe& probe, TProbeRenderer& renderer, const TPassOptions& options, double start,
                    TGatherResult& result);
