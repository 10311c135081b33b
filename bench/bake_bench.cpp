// Bakes rooms with each way of rendering the probe views (the program's own
// rasteriser on every core, the batched GL path, the one-by-one reference)
// with the same seed, several rounds each, and prints per room and path the
// seconds and probes per second (minimum, median, maximum over the rounds),
// the process's peak memory and how the light agrees with the reference
// path's. Each room is baked in a process of its own, so each peak is its own.
//
//   build/bench/bake_bench [--rounds N] [--seed N] [--threads N]
//                          [--paths cpu,gl,reference] [--rooms NAME,...]
//
// Rooms: box (the built-in room, 32 x 32 lightmaps), box128 (128 x 128),
// hall (rooms/hall.obj, 38 quads), split4, split8, split16 (the built-in room
// with each of the box's six faces split into k x k quads: 106, 394 and 1,546
// quads, 8 x 8 lightmaps), split4096 (4,096 quads, 4 x 4 lightmaps).
// By default every room with the cpu and gl paths, and the reference path
// where it takes less than a minute.
#include "bench/bench_rooms.h"
#include "image/image_file.h"
#include "platform/clock.h"
#include "platform/fpmode.h"
#include "platform/headless_gl.h"
#include "scene/renderer.h"
#include "scene/room.h"
#include "scene/room_file.h"
#include "scene/split_room.h"
#include "solver/light_passes.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TBenchOptions {
    int Rounds = 3;
    uint32_t Seed = 1;
    int Threads = 0;
    std::vector<std::string> Paths;  // empty: the defaults of each room
    std::vector<std::string> Rooms;  // empty: all
    std::string Room;                // set: bake only this room, in this process
};

// A room to bake: its plan, the size of its start lightmaps and the paths
// it is baked with by default.
struct TBenchRoom {
    std::string Name;
    std::string Title;
    int LightmapSize = 32;
    std::vector<TProbePath> Paths;
};

std::vector<TBenchRoom> Rooms()
{
    const std::vector<TProbePath> all = {TProbePath::Cpu, TProbePath::Gl, TProbePath::Reference};
    const std::vector<TProbePath> fast = {TProbePath::Cpu, TProbePath::Gl};
    return {
        {"box", "built-in room, 16 quads, 32 x 32 lightmaps, lamp on the ceiling", 32, all},
        {"box128", "built-in room, 128 x 128 lightmaps", 128, fast},
        {"hall", "rooms/hall.obj, 38 quads, 3 lamps, 32 x 32 lightmaps", 32, fast},
        {"split4", "built-in room, faces split 4 x 4: 106 quads, 8 x 8 lightmaps", 8, all},
        {"split8", "built-in room, faces split 8 x 8: 394 quads, 8 x 8 lightmaps", 8, fast},
        {"split16", "built-in room, faces split 16 x 16: 1,546 quads, 8 x 8 lightmaps", 8, fast},
        {"split4096", "built-in room, split into 4,096 quads, 4 x 4 lightmaps", 4, {TProbePath::Cpu}},
    };
}

TRoomPlan PlanOf(const std::string& name)
{
    if (name == "hall")
        return ReadRoomFile(std::string(RADIOSITY_ROOMS) + "/hall.obj");
    if (name == "split4")
        return SplitBuiltInRoomPlan(4, 1);
    if (name == "split8")
        return SplitBuiltInRoomPlan(8, 1);
    if (name == "split16")
        return SplitBuiltInRoomPlan(16, 1);
    if (name == "split4096")
        return SplitBuiltInRoomPlan(26, 2);
    return BuiltInRoomPlan();
}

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

// A scene folder with the project's pictures and a start picture of
// size x size.
std::string SceneOfSize(int size)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bake-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : {"white.bmp", "red.bmp", "green.bmp"})
        std::filesystem::copy_file(std::filesystem::path(RADIOSITY_ASSETS) / name, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    TTextureImage black;
    MakeBlack(black, size);
    if (!SaveImageFile(black, (folder / "black.bmp").string()))
        throw std::runtime_error("cannot write " + (folder / "black.bmp").string());
    return folder.string();
}

struct TBakeFigures {
    std::vector<double> Seconds;
    int64_t Probes = 0;
    double PeakMb = 0;
    double FirstReport = 0;  // seconds to the first progress report
    TProbePath PathUsed = TProbePath::Reference;
    std::vector<std::vector<uint8_t>> Lightmaps;
};

TBakeFigures Bake(const TBenchRoom& bench, const TBenchOptions& options, const std::string& scene, TProbePath path)
{
    TBakeFigures figures;
    ResetPeak();
    for (int round = 0; round < options.Rounds; ++round) {
        TRoom room = MakeRoom(PlanOf(bench.Name));
        TPassOptions gather;
        gather.Seed = options.Seed;
        gather.Path = path;
        gather.Threads = options.Threads;
        gather.Notice = [](const std::string& text) { std::printf("  notice: %s\n", text.c_str()); };
        gather.Progress = [&](const TGatherProgress& p) {
            if (figures.FirstReport == 0)
                figures.FirstReport = p.Seconds;
            return true;
        };
        // The room's loading counts, as in a bake.
        const double start = SecondsNow();
        LoadRoom(room, scene);
        const TGatherResult result = GatherLight(room, gather);
        figures.Seconds.push_back(SecondsNow() - start);
        figures.Probes = result.Probes;
        figures.PathUsed = result.PathUsed;
        figures.Lightmaps.clear();
        for (const TTextureImage& image : room.Lightmaps) {
            const uint8_t* pixels = image.Pixels.get();
            figures.Lightmaps.emplace_back(pixels, pixels ? pixels + size_t(image.Width) * image.Height * 4 : pixels);
        }
    }
    figures.PeakMb = PeakMegabytes();
    std::sort(figures.Seconds.begin(), figures.Seconds.end());
    return figures;
}

void Print(const TBakeFigures& f)
{
    const double min = f.Seconds.front(), max = f.Seconds.back(), median = f.Seconds[f.Seconds.size() / 2];
    std::printf("  %-9s %8.2f s %8.2f s %8.2f s  %9.0f %9.0f %9.0f probes/s  peak %6.1f MB  first report %.2f s\n",
                ProbePathName(f.PathUsed), min, median, max, f.Probes / max, f.Probes / median, f.Probes / min,
                f.PeakMb, f.FirstReport);
    std::fflush(stdout);
}

// Agreement over the colour bytes of every lightmap (alpha is never written).
void PrintAgreement(const TBakeFigures& reference, const TBakeFigures& other)
{
    int worst = 0;
    double sum = 0;
    long count = 0, differing = 0;
    for (size_t i = 0; i < reference.Lightmaps.size() && i < other.Lightmaps.size(); ++i) {
        const auto& a = reference.Lightmaps[i];
        const auto& b = other.Lightmaps[i];
        for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
            if (k % 4 == 3)
                continue;
            const int d = std::abs(a[k] - b[k]);
            worst = std::max(worst, d);
            sum += d;
            differing += d != 0;
            ++count;
        }
    }
    std::printf("  %s against reference: max difference %d, mean %.4f, %ld of %ld bytes differ\n",
                ProbePathName(other.PathUsed), worst, count ? sum / count : 0.0, differing, count);
}

std::vector<TProbePath> PathsOf(const TBenchRoom& room, const TBenchOptions& options)
{
    if (options.Paths.empty())
        return room.Paths;
    std::vector<TProbePath> paths;
    for (const std::string& name : options.Paths)
        for (TProbePath path : {TProbePath::Cpu, TProbePath::Gl, TProbePath::Reference})
            if (name == ProbePathName(path))
                paths.push_back(path);
    return paths;
}

// One room in this process, with a context of its own as the bake makes.
int BakeRoom(const TBenchOptions& options)
{
    for (const TBenchRoom& room : Rooms()) {
        if (room.Name != options.Room)
            continue;
        HeadlessContext context(485, 447);
        InitialGLState();
        const std::string scene = SceneOfSize(room.LightmapSize);
        std::printf("%s (%d rounds: minimum, median, maximum)\n", room.Title.c_str(), options.Rounds);
        std::vector<TBakeFigures> baked;
        for (TProbePath path : PathsOf(room, options)) {
            baked.push_back(Bake(room, options, scene, path));
            Print(baked.back());
        }
        for (const TBakeFigures& figures : baked)
            if (figures.PathUsed == TProbePath::Reference)
                for (const TBakeFigures& other : baked)
                    if (other.PathUsed != TProbePath::Reference)
                        PrintAgreement(figures, other);
        std::filesystem::remove_all(scene);
        return 0;
    }
    return 2;
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        items.push_back(item);
    return items;
}

bool ParseOptions(int argc, char** argv, TBenchOptions& options)
{
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (k + 1 >= argc)
            return false;
        const std::string value = argv[++k];
        if (argument == "--rounds")
            options.Rounds = std::max(1, std::atoi(value.c_str()));
        else if (argument == "--seed")
            options.Seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else if (argument == "--threads")
            options.Threads = std::atoi(value.c_str());
        else if (argument == "--paths")
            options.Paths = SplitList(value);
        else if (argument == "--rooms")
            options.Rooms = SplitList(value);
        else if (argument == "--room")
            options.Room = value;
        else
            return false;
    }
    return true;
}

// Runs this program again for one room and waits for it.
bool RunApart(const TBenchOptions& options, const std::string& room)
{
    std::fflush(stdout);
    std::vector<std::string> line = {"bake_bench", "--rounds", std::to_string(options.Rounds), "--seed",
                                     std::to_string(options.Seed), "--threads", std::to_string(options.Threads),
                                     "--room", room};
    if (!options.Paths.empty()) {
        std::string paths;
        for (const std::string& path : options.Paths)
            paths += (paths.empty() ? "" : ",") + path;
        line.insert(line.end(), {"--paths", paths});
    }
    std::vector<char*> argv;
    for (std::string& argument : line)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
    int status = 0;
    return failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SetFloatingPointMode();
    TBenchOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bake_bench [--rounds N] [--seed N] [--threads N] [--paths cpu,gl,reference] "
                             "[--rooms box,box128,hall,split4,split8,split16,split4096]\n");
        return 2;
    }
    if (!options.Room.empty())
        return BakeRoom(options);
    std::printf("seed %u, %ld processors\n", options.Seed, sysconf(_SC_NPROCESSORS_ONLN));
    for (const TBenchRoom& room : Rooms()) {
        if (!options.Rooms.empty() && std::find(options.Rooms.begin(), options.Rooms.end(), room.Name) == options.Rooms.end())
            continue;
        if (!RunApart(options, room.Name))
            std::printf("(%s failed)\n", room.Name.c_str());
    }
    return 0;
}
