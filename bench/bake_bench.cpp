// Bakes a scene (the project's own by default) with the one-by-one reference
// probe and with the fast batched probe, one after the other in this process,
// with the same seed, and prints for each the seconds, probes per second and
// peak memory, then the speed ratio and how closely the two agree.
//
//   build/bench/bake_bench [SCENE_FOLDER] [SEED]
#include "platform/clock.h"
#include "platform/fpmode.h"
#include "platform/headless_gl.h"
#include "scene/room.h"
#include "solver/gather.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Peak resident memory of the process in MB (VmHWM), and a way to start a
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
    double PeakMb = 0;
    std::vector<std::vector<uint8_t>> Lightmaps;
};

TBakeFigures Bake(TRoom& room, const std::string& scene, uint32_t seed, GatherMethod method)
{
    ResetPeak();
    TGatherOptions options;
    options.SceneFolder = scene;
    options.Seed = seed;
    options.Method = method;
    options.Notice = [](const std::string& text) { std::fprintf(stderr, "notice: %s\n", text.c_str()); };
    TBakeFigures figures;
    figures.Result = CreateLightmaps(room, options);
    figures.PeakMb = PeakMegabytes();
    for (const TTextureImage& image : room.Lightmaps) {
        const uint8_t* pixels = image.Pixels.get();
        figures.Lightmaps.emplace_back(pixels, pixels ? pixels + size_t(image.Width) * image.Height * 4 : pixels);
    }
    return figures;
}

void Print(const char* name, const TBakeFigures& f)
{
    const TGatherResult& r = f.Result;
    std::printf("%-9s %8.2f s %10.0f probes/s %8.1f MB peak   (drawing %.2f s, reading back %.2f s, "
                "averaging %.2f s, uploading %.2f s)\n",
                name, r.Seconds, r.Probes / r.Seconds, f.PeakMb, r.Times.Drawing, r.Times.Reading,
                r.Times.Averaging, r.Times.Uploading);
}

}  // namespace

int main(int argc, char** argv)
{
    SetFloatingPointMode();
    const std::string scene = argc > 1 ? argv[1] : RADIOSITY_ASSETS;
    const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
    HeadlessContext context(485, 447);
    TRoom room = MakeRoom(BuiltInRoomPlan());
    std::printf("scene %s, seed %u, %s\n", scene.c_str(), seed, context.Version().c_str());

    TBakeFigures reference = Bake(room, scene, seed, GatherMethod::Reference);
    Print("reference", reference);
    TBakeFigures fast = Bake(room, scene, seed, GatherMethod::Fast);
    Print(fast.Result.MethodUsed == GatherMethod::Fast ? "fast" : "fast(ref)", fast);

    const double referenceRate = reference.Result.Probes / reference.Result.Seconds;
    const double fastRate = fast.Result.Probes / fast.Result.Seconds;
    std::printf("ratio fast/reference: %.1f x\n", fastRate / referenceRate);

    // Agreement over the colour bytes of every lightmap (alpha is never written).
    int worst = 0;
    double sum = 0;
    long count = 0, differing = 0;
    for (size_t i = 0; i < reference.Lightmaps.size(); ++i) {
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
    std::printf("agreement: max difference %d, mean absolute difference %.4f, %ld of %ld bytes differ\n", worst,
                count ? sum / count : 0.0, differing, count);
    return 0;
}
