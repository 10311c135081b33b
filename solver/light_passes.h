// The gathering's passes on CPU data: for each of the eight passes, the walk
// over every texel (solver/texel_walk.h), batches of texel probes through a
// renderer (solver/probe_renderer.h), and the light they bring added to the
// lightmaps' pixels once the pass is over. Every probe of a pass sees the
// lightmaps as they stood when the pass began, so a pass can be split
// between processes (TPassShare) and nothing but the light of its probes
// needs to be exchanged.
//
// Two ways in:
//   GatherLight      the whole computation without the GL: a room already
//                    built (quads set, every picture in pixels), drawn by
//                    the cpu renderer. Any thread; the caller's own data.
//   RunLightPasses   the passes alone with a renderer and probe set up by
//                    the caller, and hooks for what the caller does around
//                    them: CreateLightmaps (solver/gather.h) is the GL shell
//                    that uploads the lightmaps and lends its context to
//                    the progress callback there.
#pragma once

#include "scene/room.h"
#include "solver/probe.h"
#include "solver/probe_path.h"
#include "solver/probe_renderer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

constexpr int GatherPasses = 8;

struct TGatherProgress {
    int Pass = 0;             // 1 .. GatherPasses: the pass running (or just finished)
    int Quad = 0;             // quad whose texels were probed last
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
};

// The caller's steps around the passes (all may be empty).
struct TPassHooks {
    // After the light of a pass has been added to the lightmaps (or a
    // cancelled pass dropped), before the renderer takes the lightmaps:
    // the GL shell uploads them here.
    std::function<void()> LightmapsChanged;
    // After the renderer has taken them.
    std::function<void()> RendererTookLightmaps;
    // Wraps each call of TPassOptions::Progress.
    std::function<bool(const TGatherProgress&)> Report;
};

// The passes, until all have run or Progress cancels, with the probe and
// renderer set up for the room; progress counts seconds from `start` (a
// SecondsNow()). Sets PassesDone, Probes, ExchangeSeconds and Completed of
// `result`.
void RunLightPasses(TRoom& room, TProbe& probe, TProbeRenderer& renderer, const TPassOptions& options,
                    const TPassHooks& hooks, double start, TGatherResult& result);

// The whole computation on CPU data, with the cpu renderer: the room as
// built (quads, lamps, every surface and lightmap in pixels, the lightmaps
// holding their start light). Never calls the GL. Raises
// std::invalid_argument for a room the cpu renderer cannot draw (a picture
// without pixels).
TGatherResult GatherLight(TRoom& room, const TPassOptions& options);
