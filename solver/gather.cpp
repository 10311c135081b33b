#include "solver/gather.h"

#include "platform/clock.h"
#include "platform/gl.h"
#include "solver/texel_walk.h"


namespace {

void UploadLightmaps(TRoom& room, TProbeTimes& times)
{
    double start = SecondsNow();
    for (TTextureImage& lightmap : room.Lightmaps)
        UploadTexture(lightmap);
    times.Uploading += SecondsNow() - start;
}

// One computation: the room it lights, what the caller asked for, and the
// probe and the renderer it draws with.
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
    TViewSize InitialView;
    TProbe Probe;
    std::unique_ptr<TProbeRenderer> Renderer;
    TGatherResult Result;
};

TViewSize MainViewSize(const TComputation& c)
{
    return c.Options.MainViewSize ? c.Options.MainViewSize() : c.InitialView;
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
}

void RestoreMainView(const TComputation& c)
{
    TViewSize view = MainViewSize(c);
    SetMainView(c.Probe, view.Width, view.Height);
}

// What the GL shell does around the passes: the lightmaps uploaded after
// each, and the context handed to the caller's callback with its own view
// (taken back afterwards).
TPassHooks ShellHooks(TComputation& c)
{
    TPassHooks hooks;
    hooks.LightmapsChanged = [&c] { UploadLightmaps(c.Room, c.Probe.Times); };
    hooks.RendererTookLightmaps = [&c] { ApplyProbeView(c.Probe); };
    hooks.Report = [&c](const TGatherProgress& progress) {
        RestoreMainView(c);
        const bool goOn = c.Options.Progress(progress);
        ApplyProbeView(c.Probe);
        return goOn;
    };
    return hooks;
}

}  // namespace

TGatherResult CreateLightmaps(TRoom& room, const TGatherOptions& options)
{
    TComputation c(room, options);
    // The room afresh from the scene folder: black lightmaps.
    BuildTheRoom(c);
    // The probe's view, weights and generator, and the renderer.
    SetUpProbe(c);
    // The passes, until all have run or the caller cancels. The light of a
    // pass reaches the pixels only when the pass is complete, so a pass cut
    // short by an exception leaves the light of the passes completed, as
    // uploaded.
    try {
        RunLightPasses(c.Room, c.Probe, *c.Renderer, c.Options, ShellHooks(c), c.Start, c.Result);
    } catch (...) {
        RestoreMainView(c);
        throw;
    }
    c.Result.Times = c.Probe.Times;
    // The caller's view again.
    RestoreMainView(c);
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
