// What one bake across many processes costs, measured on this machine, and
// the time it predicts for a large room on many machines.
//
//   build/bench/mpi_bench [--probes N]
//
// Measured here:
//   - the time of a probe: the second pass of a 4,096-quad room (the
//     built-in room split, 2 x 2 lightmaps) on every core of this machine,
//     and of the built-in room (32 x 32 lightmaps);
//   - the work every process does for every texel of a pass whatever its
//     share (the walk with its rolls, adding the pass's light, taking the
//     lightmaps' texels), from 256 lightmaps of 64 x 64;
//   - one exchange (the bake's own all-gather) between two processes here,
//     started with mpirun, for small and large passes.
// Predicted: a 4,096-quad room with 64 x 64 lightmaps (16.8 million probes a
// pass, eight passes) on 1, 8, 64 and 512 machines like this one, one
// process a machine. The all-gather of a pass costs, in a ring of N
// processes, (N - 1) steps of a message's latency plus the pass's light
// (3 bytes a probe) times (N - 1) / N at the link's bandwidth: latency and
// bandwidth are taken from the two-process exchange here, and, for machines
// on a network, from a 10 Gbit/s Ethernet (assumed: 1.25 GB/s, 50 us).
//
// Started by mpirun with --exchange, it is the two processes of the
// exchange's measurement.
#include "bench/bench_rooms.h"
#include "cluster/launch.h"
#include "cluster/mpi_processes.h"
#include "platform/clock.h"
#include "platform/cores.h"
#include "platform/fpmode.h"
#include "solver/light_passes.h"
#include "solver/probe_scene.h"
#include "solver/texel_walk.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int LargeQuads = 4096;
constexpr int LargeLightmap = 64;
constexpr int64_t LargeProbes = int64_t{LargeQuads} * LargeLightmap * LargeLightmap;
constexpr int MeasuredQuads = 256;  // lightmaps of the per-texel measurement

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds of a probe on this machine (all cores): the second pass of the
// room, whose lightmaps then hold light (the first pass sees black
// surfaces, which draw faster).
double SecondsPerProbe(TRoomPlan plan, int lightmapSize, int64_t& probesPerPass)
{
    TRoom room = LoadedRoom(std::move(plan), lightmapSize);
    probesPerPass = TexelsPerPass(room);
    double passEnd[GatherPasses + 1] = {};
    TPassOptions options;
    options.Seed = 1;
    options.PassCompleted = [&](int pass, const TRoom&) { passEnd[pass] = SecondsNow(); };
    options.Progress = [&](const TGatherProgress& p) { return p.ProbesDone < 2 * probesPerPass; };
    GatherLight(room, options);
    return (passEnd[2] - passEnd[1]) / static_cast<double>(probesPerPass);
}

// Seconds a texel of the work every process does for the whole pass.
struct TPerTexel {
    double Walk = 0;    // its roll and centre
    double Add = 0;     // its light added
    double Texels = 0;  // its lightmap's texels taken for the renderer
};

TPerTexel PerTexelWork()
{
    TRoom room = LoadedRoom(SplitBuiltInRoomPlan(7, 1), LargeLightmap);
    room.Faces.resize(MeasuredQuads);
    room.Lightmaps.resize(MeasuredQuads);
    const int64_t texels = TexelsPerPass(room);
    TPerTexel per;
    std::vector<double> walk, add, take;
    TProbeScene scene;
    std::string why;
    if (!MakeProbeScene(room, 32, scene, why))
        throw std::runtime_error(why);
    std::vector<uint8_t> light(static_cast<size_t>(texels) * 3, 1);
    for (int round = 0; round < 5; ++round) {
        TRandom random;
        RandomSeed(random, 1);
        TPassWalk at;
        std::vector<TTexelProbe> probes(512);
        double t0 = SecondsNow();
        while (NextTexelProbes(room, at, random, probes.data(), 512) > 0) {
        }
        double t1 = SecondsNow();
        AddPassLight(room, light.data());
        double t2 = SecondsNow();
        TakeSceneLightmaps(room, scene);
        double t3 = SecondsNow();
        walk.push_back((t1 - t0) / texels);
        add.push_back((t2 - t1) / texels);
        take.push_back((t3 - t2) / texels);
    }
    per.Walk = Median(walk);
    per.Add = Median(add);
    per.Texels = Median(take);
    return per;
}

// One process of the exchange's measurement (under mpirun): the bake's
// all-gather of passes of several sizes, several times each; rank 0 prints
// "probes seconds" per size, the median.
int ExchangeProcess()
{
    TMpiSession session(300);
    std::unique_ptr<TPassShare> share = session.PassShare();
    for (int64_t probes : {int64_t{1024}, int64_t{65536}, int64_t{1} << 20, LargeProbes}) {
        int64_t first = 0, count = 0;
        share->Mine(probes, first, count);
        std::vector<uint8_t> mine(static_cast<size_t>(count) * 3, 7), all;
        std::vector<double> seconds;
        for (int round = 0; round < (probes < LargeProbes ? 20 : 5); ++round) {
            const double start = SecondsNow();
            share->Exchange(mine, probes, all);
            seconds.push_back(SecondsNow() - start);
        }
        if (session.Rank() == 0)
            std::printf("%lld %.9f\n", static_cast<long long>(probes), Median(seconds));
    }
    return 0;
}

struct TExchangeFigure {
    int64_t Probes = 0;
    double Seconds = 0;
};

// The exchange between two processes here, measured by two processes of
// this program under mpirun.
std::vector<TExchangeFigure> MeasureExchange(const char* self)
{
    std::vector<TExchangeFigure> figures;
    if (!BuiltWithMpi())
        return figures;
    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    const std::string command = std::string("mpirun --oversubscribe -np 2 '") + self + "' --exchange";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return figures;
    long long probes = 0;
    double seconds = 0;
    while (std::fscanf(pipe, "%lld %lf", &probes, &seconds) == 2)
        figures.push_back({probes, seconds});
    pclose(pipe);
    return figures;
}

// A link between processes: the latency of a message and the seconds a byte.
struct TLink {
    const char* Name;
    double Latency = 0;
    double SecondsPerByte = 0;
};

// The all-gather of a pass of `probes` among `processes` in a ring.
double AllGatherSeconds(const TLink& link, int64_t probes, int processes)
{
    if (processes < 2)
        return 0;
    const double bytes = 3.0 * static_cast<double>(probes);
    return (processes - 1) * link.Latency + bytes * (processes - 1) / processes * link.SecondsPerByte;
}

void PrintPrediction(const TLink& link, double perProbe, double perTexel)
{
    std::printf("\n  over %s (latency %.1f us, %.2f GB/s), %.1f us a probe:\n", link.Name, link.Latency * 1e6,
                1e-9 / link.SecondsPerByte, perProbe * 1e6);
    std::printf("    machines   rendering   every-texel work   exchange      a pass       the bake   speed-up\n");
    const double serial = perTexel * LargeProbes;
    const auto bake = [&](int machines) {
        return GatherPasses *
               (perProbe * LargeProbes / machines + serial + AllGatherSeconds(link, LargeProbes, machines));
    };
    for (int machines : {1, 8, 64, 512, 4096}) {
        const double rendering = perProbe * LargeProbes / machines;
        const double exchange = AllGatherSeconds(link, LargeProbes, machines);
        std::printf("    %8d   %9.2f s   %13.2f s   %7.2f s   %9.2f s   %10.1f s   %7.1f x\n", machines, rendering,
                    serial, exchange, rendering + serial + exchange, bake(machines), bake(1) / bake(machines));
    }
    // Where half of every machine's time goes to what more machines do not
    // make smaller.
    int machines = 1;
    while (machines < (1 << 24) && bake(1) / bake(machines) >= machines / 2.0)
        machines *= 2;
    std::printf("    stops scaling: from about %d machines half of each machine's time is the every-texel work "
                "and the exchange (speed-up %.0f x there)\n",
                machines, bake(1) / bake(machines));
}

}  // namespace

int main(int argc, char** argv)
{
    SetFloatingPointMode();
    if (argc == 2 && std::strcmp(argv[1], "--exchange") == 0)
        return ExchangeProcess();

    std::printf("mpi_bench: one bake across processes, measured on this machine (%d cores)\n", UsableCores());
    int64_t splitProbes = 0, boxProbes = 0;
    const double perProbe = SecondsPerProbe(SplitBuiltInRoomPlan(26, 2), 2, splitProbes);
    std::printf("  a probe of a 4,096-quad room, all cores:    %8.2f us (%lld probes of pass 2, %.0f probes/s)\n",
                perProbe * 1e6, static_cast<long long>(splitProbes), 1 / perProbe);
    const double perBoxProbe = SecondsPerProbe(BuiltInRoomPlan(), 32, boxProbes);
    std::printf("  a probe of the built-in room, all cores:    %8.2f us (%lld probes of pass 2, %.0f probes/s)\n",
                perBoxProbe * 1e6, static_cast<long long>(boxProbes), 1 / perBoxProbe);
    const TPerTexel per = PerTexelWork();
    const double perTexel = per.Walk + per.Add + per.Texels;
    std::printf("  every process, every texel of a pass:       %8.3f us (walk %.3f, adding %.3f, texels %.3f)\n",
                perTexel * 1e6, per.Walk * 1e6, per.Add * 1e6, per.Texels * 1e6);
    std::printf("  light exchanged a pass: 3 bytes a probe; the 4,096-quad room at 64 x 64: %.1f MB a pass, "
                "each process receiving (N - 1) / N of it\n",
                3.0 * LargeProbes / 1e6);

    const std::vector<TExchangeFigure> exchange = MeasureExchange(argv[0]);
    TLink here{"the exchange between two processes here", 0, 0};
    if (exchange.size() >= 2) {
        std::printf("  one exchange between two processes here (the bake's all-gather):\n");
        for (const TExchangeFigure& figure : exchange)
            std::printf("    %9lld probes (%8.3f MB)   %10.3f ms\n", static_cast<long long>(figure.Probes),
                        3.0 * figure.Probes / 1e6, figure.Seconds * 1e3);
        // Two processes: one step of latency plus half the pass's bytes.
        const TExchangeFigure& small = exchange.front();
        const TExchangeFigure& large = exchange.back();
        here.SecondsPerByte = (large.Seconds - small.Seconds) / (1.5 * (large.Probes - small.Probes));
        here.Latency = std::max(small.Seconds - 1.5 * small.Probes * here.SecondsPerByte, 1e-7);
    } else {
        std::printf("  no exchange measured (a build without MPI, or no mpirun)\n");
    }

    std::printf("\npredicted: %d quads, %d x %d lightmaps, %lld probes a pass, %d passes, one process a machine\n",
                LargeQuads, LargeLightmap, LargeLightmap, static_cast<long long>(LargeProbes), GatherPasses);
    const TLink ethernet{"10 Gbit/s Ethernet (assumed)", 50e-6, 1 / 1.25e9};
    if (here.SecondsPerByte > 0)
        PrintPrediction(here, perProbe, perTexel);
    PrintPrediction(ethernet, perProbe, perTexel);
    // The view's cost grows with the quads the rasteriser sets up; at the
    // built-in room's cost a probe, the rendering shrinks below the rest far
    // sooner.
    std::printf("\n  the same room if a probe cost what a probe of the built-in room costs:");
    PrintPrediction(ethernet, perBoxProbe, perTexel);
    return 0;
}
