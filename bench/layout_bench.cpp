// The atlas of a room of triangles as a modelling program exports it: the
// furnished hall of bench/bench_rooms.h (about 20,000 triangles) laid out at
// a density of about 100,000 texels, best of several rounds.
//
//   build/bench/layout_bench [--rounds N] [--texels-per-unit D]
#include "bench/bench_rooms.h"
#include "platform/clock.h"
#include "scene/lightmap_layout.h"
#include "scene/room.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    int rounds = 5;
    float density = 9;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string option = argv[k];
        if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[k + 1]));
        else if (option == "--texels-per-unit")
            density = static_cast<float>(std::atof(argv[k + 1]));
    }
    const TRoomPlan plan = FurnishedHallPlan();
    const std::vector<TRoomFace> planned = FacesAsPlanned(MakeRoom(plan));
    TLayoutOptions options;
    options.TexelsPerUnit = density;
    double best = 1e9;
    TLightmapLayout layout;
    for (int round = 0; round < rounds; ++round) {
        std::vector<TRoomFace> faces = planned;
        const double start = SecondsNow();
        layout = LayOutLightmaps(faces, options, 32, 32, false);
        best = std::min(best, SecondsNow() - start);
    }
    size_t texels = 0, padding = 0, area = 0;
    for (const TAtlasPage& page : layout.Pages) {
        texels += page.Texels.size();
        padding += page.Padding.size();
        area += static_cast<size_t>(page.Width) * page.Height;
    }
    std::printf("furnished hall: %zu triangles, %zu lamps, %.1f texels a unit\n", plan.Faces.size(), plan.Lamps.size(),
                density);
    std::printf("  atlas: %zu pages, %zu texels that gather, %zu of padding, %.0f%% of the pages' texels used\n",
                layout.Pages.size(), texels, padding, 100.0 * (texels + padding) / static_cast<double>(area));
    std::printf("  laid out and packed in %.3f s (best of %d)\n", best, rounds);
    return 0;
}
