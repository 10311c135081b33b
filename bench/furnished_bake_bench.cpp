// A bake of a room of triangles as a modelling program exports it: the
// furnished hall of bench/bench_rooms.h (about 20,000 triangles) in one
// atlas at a density of about 100,000 texels, on the cpu path. Prints the
// time the room takes to load and lay out, the time to the first progress
// report (what a user waits before the bake shows it is moving), the whole
// bake's time and probes per second, and the process's peak memory.
//
//   build/bench/furnished_bake_bench [--texels-per-unit D] [--threads N] [--seed N]
#include "bench/bench_rooms.h"
#include "platform/clock.h"
#include "scene/room.h"
#include "solver/light_passes.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    float density = 7.5f;
    int threads = 0;
    uint32_t seed = 1;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string option = argv[k];
        if (option == "--texels-per-unit")
            density = static_cast<float>(std::atof(argv[k + 1]));
        else if (option == "--threads")
            threads = std::atoi(argv[k + 1]);
        else if (option == "--seed")
            seed = static_cast<uint32_t>(std::strtoul(argv[k + 1], nullptr, 10));
    }
    const double start = SecondsNow();
    TRoom room = MakeRoom(FurnishedHallPlan(), {.TexelsPerUnit = density});
    LoadRoom(room, RADIOSITY_ASSETS);
    const double loaded = SecondsNow() - start;
    size_t texels = 0;
    for (const TAtlasPage& page : room.Layout.Pages)
        texels += page.Texels.size();

    std::optional<double> firstProgress;
    TPassOptions options;
    options.Seed = seed;
    options.Path = TProbePath::Cpu;
    options.Threads = threads;
    options.Progress = [&](const TGatherProgress&) {
        if (!firstProgress)
            firstProgress = SecondsNow() - start;
        return true;
    };
    const TGatherResult result = GatherLight(room, options);
    const double total = SecondsNow() - start;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("furnished hall: %zu faces, %zu lamps, %.1f texels a unit: %zu pages, %zu texels\n",
                room.Faces.size(), room.Lamps.size(), density, room.Layout.Pages.size(), texels);
    std::printf("  loaded and laid out in %.2f s; first progress at %.2f s; bake %.1f s, %.0f probes/s\n", loaded,
                firstProgress.value_or(-1), total, result.Probes / result.Seconds);
    std::printf("  peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
