// One thread's probe views on the cpu path taken apart: the probes of one
// pass of a lit room, drawn again and again, with the time per probe of
// each step (the view's matrices, the triangles it shows, the depth test,
// the shading, the averaging), the best of several rounds. Times are the
// thread's own processor time, so that other work on the machine does not
// count (what a core shared with another thread loses still shows).
//
//   build/bench/probe_view_bench [--rounds N] [--probes N] [--room box|hall|splitK|furnished] [--scene DIR]
//                                 [--black 1] [--work 0]
//
// splitK: the built-in room with the box's faces split K x K (split16: 1,546
// quads, split26: 4,066). furnished: the furnished hall of bench/bench_rooms.h
// (about 20,000 triangles) at 9 texels a unit, its lightmaps black (a whole
// computation of it would take minutes). --probes: at most that many of the
// pass's probes. --black: no computation first, every room's lightmaps
// black (for instruction counts under a profiler). --work 0: without the
// count of a view's work (tree walk, faces culled and set up, pixels
// depth-tested and shaded) that follows the times.
#include "bench/bench_rooms.h"
#include "platform/fpmode.h"
#include "platform/headless_gl.h"
#include "raster/probe_view.h"
#include "scene/renderer.h"
#include "scene/room.h"
#include "scene/room_file.h"
#include "scene/split_room.h"
#include "solver/light_passes.h"
#include "solver/probe_scene.h"
#include "solver/texel_walk.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

struct TStepTimes {
    double Views = 0, Triangles = 0, Depth = 0, Shading = 0, Averaging = 0;
    double Total() const { return Views + Triangles + Depth + Shading + Averaging; }
};

// How far each view is drawn: each run goes one step further than the one
// before, and the differences between the runs' times split the work.
enum class TSteps { Views, Triangles, Depth, Shading, Averaging };

// Probe p's view: where its eye is, and the clip-from-world matrix.
TMatrix4 ProbeView(const TProbe& probe, const TProbeScene& scene, const TTexelProbe& p, double eye[3])
{
    double centre[3];
    ProbeEye(p.Centre, p.Normal, probe.Scale, eye, centre);
    return MultiplyMatrices(scene.Projection, LookAtMatrix(eye, centre, p.Up));
}

double TimeUpTo(TSteps last, const TProbe& probe, const TProbeScene& scene,
                const std::vector<TTexelProbe>& probes)
{
    TViewScratch scratch;
    std::vector<uint32_t> pixels(ViewStride(scene.Pixels) * 8, 0);
    TMatrix4 matrix;
    double eye[3];
    std::vector<TVector3> colours(8);
    const uint8_t* views[8];
    const double start = ThreadSeconds();
    for (size_t first = 0; first < probes.size(); first += 8) {
        const int count = static_cast<int>(std::min<size_t>(8, probes.size() - first));
        for (int k = 0; k < count; ++k) {
            matrix = ProbeView(probe, scene, probes[first + k], eye);
            if (last >= TSteps::Triangles)
                CollectTriangles(scene, matrix, eye, scratch);
            if (last >= TSteps::Depth)
                ResolveDepth(scene, scratch);
            if (last >= TSteps::Shading)
                ShadePixels(scene, scratch, pixels.data() + ViewStride(scene.Pixels) * k);
            views[k] = reinterpret_cast<const uint8_t*>(pixels.data() + ViewStride(scene.Pixels) * k);
        }
        if (last >= TSteps::Averaging)
            AverageProbeViews(probe, views, count, 4, scene.Pixels * 4, colours.data());
    }
    return (ThreadSeconds() - start) / static_cast<double>(probes.size());
}

// The best time of each run over the rounds, split into steps.
TStepTimes TimeSteps(const TProbe& probe, const TProbeScene& scene,
                     const std::vector<TTexelProbe>& probes, int rounds)
{
    double upTo[5];
    for (int k = 0; k < 5; ++k) {
        upTo[k] = TimeUpTo(static_cast<TSteps>(k), probe, scene, probes);
        for (int round = 1; round < rounds; ++round)
            upTo[k] = std::min(upTo[k], TimeUpTo(static_cast<TSteps>(k), probe, scene, probes));
    }
    return {upTo[0], upTo[1] - upTo[0], upTo[2] - upTo[1], upTo[3] - upTo[2], upTo[4] - upTo[3]};
}

// A view's work, averaged over the probes' views: how the cost grows with
// the room.
void PrintViewWork(const TProbe& probe, const TProbeScene& scene, const std::vector<TTexelProbe>& probes)
{
    TViewWork work;
    TViewScratch scratch;
    scratch.Work = &work;
    for (const TTexelProbe& p : probes) {
        double eye[3];
        const TMatrix4 matrix = ProbeView(probe, scene, p, eye);
        CollectTriangles(scene, matrix, eye, scratch);
        ResolveDepth(scene, scratch);
        CountPixelWork(scene, scratch, work);
    }
    const double views = static_cast<double>(std::max<uint64_t>(work.Views, 1));
    auto row = [&](const char* what, uint64_t count) {
        std::printf("  %-40s %9.1f\n", what, static_cast<double>(count) / views);
    };
    std::printf("a view's work (%zu faces, tree of %zu nodes, %.2f MB), per view:\n", scene.Faces.size(),
                scene.Tree.Nodes.size(), static_cast<double>(FaceTreeBytes(scene.Tree)) / (1 << 20));
    row("tree walk: nodes visited", work.Tree.NodesVisited);
    row("faces left by the tree", work.Tree.FacesMarked);
    row("faces culled before set-up", work.FacesCulled);
    row("faces set up", work.FacesSetUp);
    row("  of them one at a time (clipped)", work.FacesClipped);
    row("  of them clipped by one plane in vectors", work.FacesClippedInLanes);
    row("triangles set up", work.TrianglesSetUp);
    row("triangles kept", work.TrianglesKept);
    row("pixels depth-tested", work.PixelsDepthTested);
    row("pixels shaded", work.PixelsShaded);
}

}  // namespace

int main(int argc, char** argv)
{
    SetFloatingPointMode();
    int rounds = 3;
    std::string roomName = "box";
    std::string scene = RADIOSITY_ASSETS;
    size_t probeLimit = 0;
    bool black = false, work = true;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string option = argv[k];
        if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[k + 1]));
        else if (option == "--room")
            roomName = argv[k + 1];
        else if (option == "--scene")
            scene = argv[k + 1];
        else if (option == "--work")
            work = std::atoi(argv[k + 1]) != 0;
        else if (option == "--black")
            black = std::atoi(argv[k + 1]) != 0;
        else if (option == "--probes")
            probeLimit = static_cast<size_t>(std::max(1, std::atoi(argv[k + 1])));
    }
    HeadlessContext context(64, 64);
    InitialGLState();
    const bool furnished = roomName == "furnished";
    const int split = roomName.rfind("split", 0) == 0 ? std::atoi(roomName.c_str() + 5) : 0;
    TRoom room;
    if (furnished) {
        TLayoutOptions layout;
        layout.TexelsPerUnit = 9;
        room = MakeRoom(FurnishedHallPlan(), layout);
        LoadRoom(room, scene);
    } else if (split > 0) {
        // As the bake benchmark bakes them: 8 x 8 lightmaps, 4 x 4 past
        // 16 x 16 a face.
        room = LoadedRoom(SplitBuiltInRoomPlan(split, split > 16 ? 2 : 1), split > 16 ? 4 : 8);
    } else {
        room = MakeRoom(roomName == "hall" ? ReadRoomFile(std::string(RADIOSITY_ROOMS) + "/hall.obj")
                                           : BuiltInRoomPlan());
        LoadRoom(room, scene);
    }
    if (!furnished && !black) {
        // Lit lightmaps to look at: a whole computation first.
        TPassOptions options;
        options.Seed = 1;
        GatherLight(room, options);
    }

    TProbe probe;
    PrepareProbe(probe, ProbeViewSize, ProbeViewSize, room.Scale, 1);
    TProbeScene probeScene;
    std::string why;
    if (!MakeProbeScene(room, ProbeViewSize, probeScene, why)) {
        std::fprintf(stderr, "probe_view_bench: %s\n", why.c_str());
        return 1;
    }
    std::vector<TTexelProbe> probes(static_cast<size_t>(TexelsPerPass(room)));
    TPassWalk walk;
    NextTexelProbes(room, walk, probe.Random, probes.data(), static_cast<int>(probes.size()));
    if (probeLimit > 0 && probes.size() > probeLimit)
        probes.resize(probeLimit);

    const TStepTimes best = TimeSteps(probe, probeScene, probes, rounds);
    auto row = [&](const char* what, double seconds) {
        std::printf("  %-40s %6.2f us %5.1f %%\n", what, seconds * 1e6, 100 * seconds / best.Total());
    };
    std::printf("one thread's probe views of %s (%zu probes, best of %d rounds), per probe:\n", roomName.c_str(),
                probes.size(), rounds);
    row("view matrices", best.Views);
    row("triangles: transform, clip, set-up", best.Triangles);
    row("depth test", best.Depth);
    row("shading", best.Shading);
    row("averaging", best.Averaging);
    std::printf("  %-40s %6.2f us (%.0f probes/s a thread)\n", "in all", best.Total() * 1e6, 1 / best.Total());
    if (work)
        PrintViewWork(probe, probeScene, probes);
    return 0;
}
