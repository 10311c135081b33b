// Bakes rooms with the fast path (its worker processes, or this process
// where they cannot start) and with the one-by-one reference probe, with the
// same seed, and prints for each bake the seconds, probes per second, peak
// memory of all its processes (each process's own peak, summed) and where
// the time went; for a room baked both ways, the speed ratio and how closely
// the two agree. Then one worker's batches taken apart stage by stage, with
// the fragment shader invocations per probe.
//
//   build/bench/bake_bench [--scene DIR] [--seed N] [--workers N] [--batch N]
//                          [--fast-only] [--all-agreement]
//
// By default: the default room (lamp on the ceiling) both ways, the default
// room with 128 x 128 lightmaps and a room of many quads (rooms/hall.obj)
// fast only, each in a process of its own, then the stages. --all-agreement
// bakes every room both ways and adds the lamp on the floor (the reference
// path takes minutes there).
#include "image/image_file.h"
#include "platform/clock.h"
#include "platform/fpmode.h"
#include "platform/headless_gl.h"
#include "scene/renderer.h"
#include "scene/room.h"
#include "scene/room_file.h"
#include "solver/fast_probe.h"
#include "solver/gather.h"
#include "solver/probe_worker.h"
#include "solver/probe_workers.h"
#include "solver/texel_walk.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TBenchOptions {
    std::string Scene = RADIOSITY_ASSETS;
    uint32_t Seed = 1;
    int Workers = TProbeWorkerSettings().Count;
    int BatchSize = TProbeWorkerSettings().BatchSize;
    bool FastOnly = false;
    bool AllAgreement = false;
    std::string LargeScene;  // the scene folder with 128 x 128 start lightmaps
    int Case = -1;           // >= 0: only this case, in this process
    bool Stages = false;     // only the stages, in this process
};

// A room to bake: its plan, the scene folder with its start picture, the
// lamp side, and whether to bake it the reference way too.
struct TBakeCase {
    std::string Name;
    std::string RoomFile;  // "" = the built-in room
    std::string Scene;
    int LampSide = 1;
    bool BothWays = true;
};

// Peak resident memory of this process in MB (VmHWM), and a way to start a
// new peak so each bake is measured on its own.
double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct TBakeFigures {
    TGatherResult Result;
    double PeakMb = 0;        // this process
    double WorkersPeakMb = 0;  // the worker processes, each its own peak, summed
    std::vector<std::vector<uint8_t>> Lightmaps;
};

TBakeFigures Bake(const TBakeCase& bake, const TBenchOptions& bench, GatherMethod method)
{
    TRoom room = MakeRoom(bake.RoomFile.empty() ? BuiltInRoomPlan() : ReadRoomFile(bake.RoomFile));
    room.LampSide = bake.LampSide;
    ResetPeak();
    TGatherOptions options;
    options.SceneFolder = bake.Scene;
    options.Seed = bench.Seed;
    options.Method = method;
    options.Workers.Count = bench.Workers;
    options.Workers.BatchSize = bench.BatchSize;
    options.Notice = [](const std::string& text) { std::printf("notice: %s\n", text.c_str()); };
    TBakeFigures figures;
    figures.Result = CreateLightmaps(room, options);
    figures.PeakMb = PeakMegabytes();
    figures.WorkersPeakMb = figures.Result.WorkerPeakKilobytes / 1024.0;
    for (const TTextureImage& image : room.Lightmaps) {
        const uint8_t* pixels = image.Pixels.get();
        figures.Lightmaps.emplace_back(pixels, pixels ? pixels + size_t(image.Width) * image.Height * 4 : pixels);
    }
    ReleaseRoomTextures(room);
    return figures;
}

void Print(const char* way, const TBakeFigures& f)
{
    const TGatherResult& r = f.Result;
    const char* name = r.MethodUsed == GatherMethod::Reference ? "reference" : way;
    std::printf("  %-9s %7.2f s %9.0f probes/s  peak %6.1f MB (this process %.1f + %d worker processes %.1f)\n", name,
                r.Seconds, r.Probes / r.Seconds, f.PeakMb + f.WorkersPeakMb, f.PeakMb, r.WorkersUsed,
                f.WorkersPeakMb);
    std::printf("            time%s: drawing and rasterising %.2f s, reading back %.2f s, averaging %.2f s; "
                "uploading %.2f s\n",
                r.WorkersUsed > 0 ? " (seconds of the worker processes, summed)" : "", r.Times.Drawing,
                r.Times.Reading, r.Times.Averaging, r.Times.Uploading);
}

// Agreement over the colour bytes of every lightmap (alpha is never written).
void PrintAgreement(const TBakeFigures& reference, const TBakeFigures& fast)
{
    int worst = 0;
    double sum = 0;
    long count = 0, differing = 0;
    for (size_t i = 0; i < reference.Lightmaps.size() && i < fast.Lightmaps.size(); ++i) {
        const auto& a = reference.Lightmaps[i];
        const auto& b = fast.Lightmaps[i];
        for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
            if (k % 4 == 3)
                continue;
            int d = std::abs(a[k] - b[k]);
            worst = d > worst ? d : worst;
            sum += d;
            differing += d != 0;
            ++count;
        }
    }
    const double referenceRate = reference.Result.Probes / reference.Result.Seconds;
    const double fastRate = fast.Result.Probes / fast.Result.Seconds;
    std::printf("  ratio fast/reference: %.1f x\n", fastRate / referenceRate);
    std::printf("  agreement: max difference %d, mean absolute difference %.4f, %ld of %ld bytes differ\n", worst,
                count ? sum / count : 0.0, differing, count);
}

void RunCase(const TBakeCase& bake, const TBenchOptions& bench)
{
    std::printf("%s\n", bake.Name.c_str());
    std::fflush(stdout);
    // The fast bake first: this process's peak memory then owes nothing to
    // the reference bake.
    TBakeFigures fast = Bake(bake, bench, GatherMethod::Fast);
    Print("fast", fast);
    if (!bake.BothWays)
        return;
    TBakeFigures reference = Bake(bake, bench, GatherMethod::Reference);
    Print("reference", reference);
    PrintAgreement(reference, fast);
    std::fflush(stdout);
}

// A scene folder like `scene` whose start picture is size x size.
std::string SceneOfSize(const std::string& scene, int size)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("bake-bench-" + std::to_string(getpid()) + "-" + std::to_string(size));
    std::filesystem::create_directories(folder);
    for (const char* name : {"white.bmp", "red.bmp", "green.bmp"})
        std::filesystem::copy_file(std::filesystem::path(scene) / name, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    TTextureImage black;
    black.Width = size;
    black.Height = size;
    AllocPixels(black);
    for (int k = 0; k < size * size; ++k) {
        uint8_t* pixel = black.Pixels.get() + 4 * k;
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = 255;
    }
    if (!SaveImageFile(black, (folder / "black.bmp").string()))
        throw std::runtime_error("cannot write " + (folder / "black.bmp").string());
    return folder.string();
}

// ---- One worker's batch, stage by stage ----

// Seconds per probe of each step of one batch.
struct TStageTimes {
    double Views = 0, Drawing = 0, Reading = 0, Averaging = 0;
    double Fragments = 0;  // invocations per probe
};

TStageTimes TimeStages(const TRoom& room, TProbe& probe, const std::vector<TTexelProbe>& probes, int batchSize,
                       TDrawWork work)
{
    TFastProbeSettings settings;
    settings.Placement = TViewPlacement::Layers;
    settings.Sampling = TLightmapSampling::NearestCopies;
    settings.BatchSize = batchSize;
    settings.Slots = 1;
    settings.CountFragments = true;
    settings.Work = work;
    std::string why;
    TFastProbePtr fast = CreateFastProbe(room, probe, settings, why);
    if (!fast)
        throw std::runtime_error("the layered fast path " + why);
    std::vector<TVector3> colours(static_cast<size_t>(batchSize));
    TStageTimes times;
    // Twice over the probes: the first round compiles the shaders.
    const int total = static_cast<int>(probes.size());
    for (int round = 0; round < 2; ++round) {
        times = {};
        for (int first = 0; first < total; first += batchSize) {
            const int count = std::min(batchSize, total - first);
            const double start = SecondsNow();
            const int slot = PrepareFastProbes(*fast, probe, room, probes.data() + first, count);
            const double prepared = SecondsNow();
            DrawFastProbes(*fast, probe, room, slot, count);
            glFinish();
            const double drawn = SecondsNow();
            ReadFastProbes(*fast, probe, slot, count);
            const double read = SecondsNow();
            AverageFastProbes(*fast, probe, slot, count, colours.data());
            const double averaged = SecondsNow();
            times.Views += (prepared - start) / total;
            times.Drawing += (drawn - prepared) / total;
            times.Reading += (read - drawn) / total;
            times.Averaging += (averaged - read) / total;
        }
    }
    times.Fragments = static_cast<double>(FastProbeFragments(*fast)) / (2.0 * total);
    return times;
}

// Runs in a process of its own with LP_NUM_THREADS=0, as a worker renders
// (layered views, nearest lightmap copies, one batch at a time):
// the probes of one pass of the default room, in batches, with all of the
// drawing, with flat fragments (no texture work) and with the vertices only;
// the differences split the drawing.
int RunStages(const TBenchOptions& bench)
{
    HeadlessContext context(ProbeViewSize, ProbeViewSize);
    InitialGLState();
    TRoom room = MakeRoom(BuiltInRoomPlan());
    BuildRoom(room, bench.Scene);
    TProbe probe;
    SetProbeView(probe, ProbeViewSize, ProbeViewSize, room.Scale, bench.Seed);
    AllocProbePixels(probe);
    BuildProbeWeights(probe);
    std::vector<TTexelProbe> probes(static_cast<size_t>(TexelsPerPass(room)));
    TPassWalk walk;
    NextTexelProbes(room, walk, probe.Random, probes.data(), static_cast<int>(probes.size()));
    const TStageTimes all = TimeStages(room, probe, probes, bench.BatchSize, TDrawWork::Everything);
    const TStageTimes flat = TimeStages(room, probe, probes, bench.BatchSize, TDrawWork::FlatFragments);
    const TStageTimes vertices = TimeStages(room, probe, probes, bench.BatchSize, TDrawWork::VerticesOnly);
    const double total = all.Views + all.Drawing + all.Reading + all.Averaging;
    auto row = [total](const char* what, double seconds) {
        std::printf("  %-52s %6.2f us %5.1f %%\n", what, seconds * 1e6, 100 * seconds / total);
    };
    std::printf("one worker's batches of %d views (default room, LP_NUM_THREADS=0, %s), per probe:\n",
                bench.BatchSize, context.Version().c_str());
    row("views and view lists (CPU)", all.Views);
    row("clear, submission and vertex work", vertices.Drawing);
    row("triangle set-up, rasterisation, depth test, writes", flat.Drawing - vertices.Drawing);
    row("fragment shading (texture lookups)", all.Drawing - flat.Drawing);
    row("read-back", all.Reading);
    row("averaging", all.Averaging);
    std::printf("  %-52s %6.2f us (%.0f probes/s a process)\n", "in all", total * 1e6, 1 / total);
    std::printf("  fragment shader invocations per probe: %.0f (flat fragments: %.0f)\n", all.Fragments,
                flat.Fragments);
    ReleaseProbeView(probe);
    ReleaseRoomTextures(room);
    return 0;
}

// Starts this program again with `arguments` (LP_NUM_THREADS=0 in its
// environment when asked), and waits for it; false when it fails.
bool RunApart(const std::vector<std::string>& arguments, bool oneRasterThread)
{
    std::fflush(stdout);
    std::vector<std::string> line = {"bake_bench"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : line)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (oneRasterThread)
        setenv("LP_NUM_THREADS", "0", 1);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
    unsetenv("LP_NUM_THREADS");
    int status = 0;
    return failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Arguments(const TBenchOptions& bench)
{
    std::vector<std::string> arguments = {"--scene", bench.Scene, "--seed", std::to_string(bench.Seed),
                                          "--workers", std::to_string(bench.Workers), "--batch",
                                          std::to_string(bench.BatchSize), "--large-scene", bench.LargeScene};
    if (bench.FastOnly)
        arguments.push_back("--fast-only");
    if (bench.AllAgreement)
        arguments.push_back("--all-agreement");
    return arguments;
}

std::vector<TBakeCase> Cases(const TBenchOptions& bench)
{
    std::vector<TBakeCase> cases;
    const bool both = !bench.FastOnly;
    const bool allBoth = both && bench.AllAgreement;
    cases.push_back({"default room, 32 x 32 lightmaps, lamp on the ceiling", "", bench.Scene, 1, both});
    if (bench.AllAgreement)
        cases.push_back({"default room, 32 x 32 lightmaps, lamp on the floor", "", bench.Scene, -1, allBoth});
    cases.push_back({"default room, 128 x 128 lightmaps", "", bench.LargeScene, 1, allBoth});
    cases.push_back({"many quads: rooms/hall.obj (38 quads, 3 lamps), 32 x 32 lightmaps",
                     std::string(RADIOSITY_ROOMS) + "/hall.obj", bench.Scene, 1, allBoth});
    return cases;
}

// One case in this process, with a context of its own as the bake makes.
int RunOneCase(const TBenchOptions& bench)
{
    const std::vector<TBakeCase> cases = Cases(bench);
    if (bench.Case < 0 || bench.Case >= static_cast<int>(cases.size()))
        return 2;
    HeadlessContext context(485, 447);
    InitialGLState();
    RunCase(cases[static_cast<size_t>(bench.Case)], bench);
    return 0;
}

bool ParseOptions(int argc, char** argv, TBenchOptions& options)
{
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        const bool hasValue = k + 1 < argc;
        if (argument == "--scene" && hasValue)
            options.Scene = argv[++k];
        else if (argument == "--seed" && hasValue)
            options.Seed = static_cast<uint32_t>(std::strtoul(argv[++k], nullptr, 10));
        else if (argument == "--workers" && hasValue)
            options.Workers = std::atoi(argv[++k]);
        else if (argument == "--batch" && hasValue)
            options.BatchSize = std::atoi(argv[++k]);
        else if (argument == "--fast-only")
            options.FastOnly = true;
        else if (argument == "--all-agreement")
            options.AllAgreement = true;
        else if (argument == "--case" && hasValue)
            options.Case = std::atoi(argv[++k]);
        else if (argument == "--large-scene" && hasValue)
            options.LargeScene = argv[++k];
        else if (argument == "--stages")
            options.Stages = true;
        else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    SetFloatingPointMode();
    if (IsProbeWorkerCommand(argc, argv))
        return RunProbeWorker(argc, argv);
    TBenchOptions bench;
    if (!ParseOptions(argc, argv, bench)) {
        std::fprintf(stderr, "usage: bake_bench [--scene DIR] [--seed N] [--workers N] [--batch N] [--fast-only] "
                             "[--all-agreement]\n");
        return 2;
    }
    if (bench.Stages)
        return RunStages(bench);
    if (bench.Case >= 0)
        return RunOneCase(bench);

    // Each case in a process of its own, so that each peak is its own.
    bench.LargeScene = SceneOfSize(bench.Scene, 128);
    std::printf("seed %u, %ld processors, %d worker processes, batches of %d probes\n", bench.Seed,
                sysconf(_SC_NPROCESSORS_ONLN), bench.Workers, bench.BatchSize);
    const size_t count = Cases(bench).size();
    for (size_t k = 0; k < count; ++k) {
        std::vector<std::string> arguments = Arguments(bench);
        arguments.insert(arguments.end(), {"--case", std::to_string(k)});
        if (!RunApart(arguments, false))
            std::printf("(case %zu failed)\n", k);
    }
    std::filesystem::remove_all(bench.LargeScene);
    std::vector<std::string> arguments = Arguments(bench);
    arguments.push_back("--stages");
    if (!RunApart(arguments, true))
        std::printf("(the stages could not be measured)\n");
    return 0;
}
