#include "solver/gather.h"

#include "platform/clock.h"
#include "platform/gl.h"
#include "solver/texel_walk.h"

#include <cstring>

namespace {

void UploadLightmaps(TRoom& room, TProbeTimes& times)
{
    double start = SecondsNow();
    for (TTextureImage& lightmap : room.Lightmaps)
        UploadTexture(lightmap);
    times.Uploading += SecondsNow() - start;
}

// The lightmaps' pixels at the start of a pass, to go back to on a cancel.
struct TPassSnapshot {
    std::vector<std::vector<uint8_t>> Pixels;
};

void TakeSnapshot(const TRoom& room, TPassSnapshot& snapshot)
{
    snapshot.Pixels.resize(room.Lightmaps.size());
    for (size_t i = 0; i < room.Lightmaps.size(); ++i) {
        const TTextureImage& image = room.Lightmaps[i];
        snapshot.Pixels[i].clear();
        if (LightmapGathered(room, static_cast<int>(i))) {
            const uint8_t* pixels = image.Pixels.get();
            snapshot.Pixels[i].assign(pixels, pixels + static_cast<size_t>(image.Width) * image.Height * 4);
        }
    }
}

void RestoreSnapshot(TRoom& room, const TPassSnapshot& snapshot)
{
    for (size_t i = 0; i < snapshot.Pixels.size(); ++i)
        if (LightmapGathered(room, static_cast<int>(i)) && !snapshot.Pixels[i].empty())
            std::memcpy(room.Lightmaps[i].Pixels.get(), snapshot.Pixels[i].data(), snapshot.Pixels[i].size());
}

// One computation: the room it lights, what the caller asked for, the probe
// and the renderer it draws with, and where it stands.
struct TComputation {
    TComputation(TRoom& room, const TGatherOptions& options) : Room(room), Options(options) {}
    // The renderer goes first, then the probe's framebuffer, and the
    // caller's framebuffer is bound again whatever happens.
    ~TComputation()
    {
        Renderer.reset();
        ReleaseProbeView(Probe);
    }

    TRoom& Room;
    const TGatherOptions& Options;
    double Start = SecondsNow();
    double LastReport = 0;
    TViewSize InitialView;
    TProbe Probe;
    std::unique_ptr<TProbeRenderer> Renderer;
    TGatherResult Result;
    TGatherProgress Progress;
    TProbeBatch Batches[2];
    TPassSnapshot Snapshot;
    bool InPass = false;
    bool Cancelled = false;
};

TViewSize MainViewSize(const TComputation& c)
{
    return c.Options.MainViewSize ? c.Options.MainViewSize() : c.InitialView;
}

bool Cancellable(const TComputation& c)
{
    return static_cast<bool>(c.Options.Progress);
}

void Notice(const TComputation& c, const std::string& text)
{
    if (c.Options.Notice)
        c.Options.Notice(text);
}

void BuildTheRoom(TComputation& c)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    c.InitialView = {viewport[2], viewport[3]};
    BuildRoom(c.Room, c.Options.SceneFolder);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    c.Result.SkippedLightmaps = LightmapsWithoutPixels(c.Room);
}

// The path asked for where it can run here, otherwise the next that can:
// Cpu, then Gl, then Reference (which always can).
void ChooseRenderer(TComputation& c)
{
    TRendererSettings settings;
    settings.Threads = c.Options.Threads;
    settings.PixelCode = c.Options.PixelCode;
    const TProbePath asked = c.Options.Path ? *c.Options.Path : DefaultProbePath();
    for (TProbePath path : {TProbePath::Cpu, TProbePath::Gl, TProbePath::Reference}) {
        if (path < asked)
            continue;
        std::string why;
        c.Renderer = MakeProbeRenderer(path, c.Room, c.Probe, settings, why);
        ApplyProbeView(c.Probe);
        if (c.Renderer)
            break;
        Notice(c, std::string("the ") + ProbePathName(path) + " probe path " + why + "; trying the next");
    }
    c.Result.PathUsed = c.Renderer->Path();
}

void SetUpProbe(TComputation& c)
{
    SetProbeView(c.Probe, ProbeViewSize, ProbeViewSize, c.Room.Scale, c.Options.Seed);
    AllocProbePixels(c.Probe);
    BuildProbeWeights(c.Probe);
    c.Result.Seed = c.Probe.Seed;
    ChooseRenderer(c);
    for (TProbeBatch& batch : c.Batches) {
        batch.Probes.resize(static_cast<size_t>(c.Renderer->BatchSize()));
        batch.Colours.resize(static_cast<size_t>(c.Renderer->BatchSize()));
    }
    c.Progress.ProbesTotal = GatherPasses * TexelsPerPass(c.Room);
}

// Hands the context to the caller's callback with its own view, and takes
// it back afterwards; false when the caller asks to stop.
bool Report(TComputation& c)
{
    c.Progress.Seconds = SecondsNow() - c.Start;
    c.LastReport = SecondsNow();
    TViewSize view = MainViewSize(c);
    SetMainView(c.Probe, view.Width, view.Height);
    bool goOn = c.Options.Progress(c.Progress);
    ApplyProbeView(c.Probe);
    return goOn;
}

// Adds a batch's light to its texels.
void AddBatchLight(TComputation& c, const TProbeBatch& batch)
{
    for (int k = 0; k < batch.Count; ++k)
        AddProbeColour(c.Room, batch.Probes[static_cast<size_t>(k)], batch.Colours[static_cast<size_t>(k)]);
    c.Result.Probes += batch.Count;
    c.Progress.ProbesDone = c.Result.Probes;
    c.Progress.Quad = batch.Probes[static_cast<size_t>(batch.Count - 1)].Quad;
}

// The probes of a pass. Batch n + 1 is started before batch n is finished,
// so a renderer can draw one while the other is averaged. Returns false
// when the caller cancels.
bool RenderPass(TComputation& c)
{
    const int64_t perPass = TexelsPerPass(c.Room);
    TPassWalk walk;
    int64_t passDone = 0;
    TProbeBatch* pending = nullptr;
    for (int current = 0;; current ^= 1) {
        TProbeBatch& next = c.Batches[current];
        next.Count = NextTexelProbes(c.Room, walk, c.Probe.Random, next.Probes.data(),
                                     static_cast<int>(next.Probes.size()));
        if (next.Count > 0)
            c.Renderer->Start(next);
        if (pending) {
            c.Renderer->Finish(*pending);
            AddBatchLight(c, *pending);
            passDone += pending->Count;
            // The last batch of a pass is reported after the upload instead.
            const bool due = SecondsNow() - c.LastReport >= c.Options.ReportInterval;
            if (Cancellable(c) && passDone < perPass && due && !Report(c))
                return false;
        }
        if (next.Count == 0)
            return true;
        pending = &next;
    }
}

// One pass over every texel, then the upload of the lightmaps.
void RunPass(TComputation& c, int pass)
{
    c.Progress.Pass = pass;
    TakeSnapshot(c.Room, c.Snapshot);
    c.InPass = true;
    const bool completed = RenderPass(c);
    c.InPass = false;
    if (completed) {
        c.Result.PassesDone = pass;
    } else {
        c.Cancelled = true;
        RestoreSnapshot(c.Room, c.Snapshot);
    }
    UploadLightmaps(c.Room, c.Probe.Times);
    c.Renderer->TakeLightmaps(c.Room);
    ApplyProbeView(c.Probe);
    if (!c.Cancelled && Cancellable(c) && !Report(c) && pass < GatherPasses)
        c.Cancelled = true;
}

}  // namespace

TGatherResult CreateLightmaps(TRoom& room, const TGatherOptions& options)
{
    TComputation c(room, options);
    // The room afresh from the scene folder: black lightmaps.
    BuildTheRoom(c);
    // The probe's view, weights and generator, and the renderer.
    SetUpProbe(c);
    // The passes, until all have run or the caller cancels.
    try {
        for (int pass = 1; pass <= GatherPasses && !c.Cancelled; ++pass)
            RunPass(c, pass);
    } catch (...) {
        // A pass cut short leaves the light of the passes completed.
        if (c.InPass) {
            RestoreSnapshot(c.Room, c.Snapshot);
            UploadLightmaps(c.Room, c.Probe.Times);
        }
        TViewSize view = MainViewSize(c);
        SetMainView(c.Probe, view.Width, view.Height);
        throw;
    }
    c.Result.Times = c.Probe.Times;
    // The caller's view again.
    TViewSize view = MainViewSize(c);
    SetMainView(c.Probe, view.Width, view.Height);
    c.Result.Completed = !c.Cancelled;
    c.Result.Seconds = SecondsNow() - c.Start;
    return c.Result;
}

void GatherPass(TRoom& room, TProbe& probe)
{
    TPassWalk walk;
    TTexelProbe texel;
    while (NextTexelProbes(room, walk, probe.Random, &texel, 1) == 1)
        AddProbeColour(room, texel,
                       RenderProbe(probe, room, texel.Centre, room.Quads[static_cast<size_t>(texel.Quad)].Normal,
                                   texel.Up));
    for (TTextureImage& lightmap : room.Lightmaps)
        UploadTexture(lightmap);
}
