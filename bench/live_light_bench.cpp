// Live light driven headless: lamp moves, each answered by the background
// computation the window uses (solver/live_light.h), and the time from the
// move to the first light (a quarter of the lightmaps' size per side, all
// eight passes) and to the full light, as minimum, median and maximum over
// the moves. The built-in room and rooms/hall.obj, with the project's
// scene pictures (32 x 32 lightmaps).
//
//   build/bench/live_light_bench [--moves N] [--threads N]
#include "bench/bench_rooms.h"
#include "platform/clock.h"
#include "platform/fpmode.h"
#include "scene/lamp_place.h"
#include "scene/room_file.h"
#include "solver/live_light.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TFigures {
    std::vector<double> FirstLight;
    std::vector<double> FullLight;
};

std::string Spread(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    char text[96];
    std::snprintf(text, sizeof text, "min %6.3f s   median %6.3f s   max %6.3f s", seconds.front(),
                  seconds[seconds.size() / 2], seconds.back());
    return text;
}

// Moves lamp 0 around a circle about where it hangs, one move after the
// other once the full light of the one before is done.
TFigures MoveLamps(TRoom& room, int moves, int threads)
{
    TFigures figures;
    TLiveLight live;
    const TVector3 home = LampCentre(room, 0);
    const TVector3 size = VectorSub(room.Bounds.Max, room.Bounds.Min);
    const float radius = 0.2f * std::min(size.x, size.z);
    for (int move = 0; move < moves; ++move) {
        const double angle = 2 * 3.14159265 * move / moves;
        const double start = SecondsNow();
        PlaceLamp(room, {0, {home.x + radius * static_cast<float>(std::cos(angle)), home.y,
                             home.z + radius * static_cast<float>(std::sin(angle))}});
        TLiveRequest request;
        request.Room = CopyRoomData(room);
        request.Seed = 1000 + static_cast<uint32_t>(move);
        request.Threads = threads;
        live.Start(std::move(request));
        const double started = SecondsNow() - start;  // the move itself: placing and copying
        double first = 0, full = 0;
        while (full == 0) {
            const bool ended = live.WaitUntilEnded(0.0005);
            while (std::optional<TLiveLightmaps> light = live.TakeLightmaps()) {
                if (light->Stage == TLiveStage::FirstLight && light->Pass == GatherPasses)
                    first = started + light->Seconds;
                if (light->Complete)
                    full = started + light->Seconds;
            }
            if (ended && full == 0) {
                std::printf("  move %d: the computation ended without its full light (%s)\n", move,
                            live.State().Failure.c_str());
                std::exit(1);
            }
        }
        figures.FirstLight.push_back(first);
        figures.FullLight.push_back(full);
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    SetFloatingPointMode();
    int moves = 9, threads = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--moves") == 0)
            moves = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::max(0, std::atoi(argv[i + 1]));
    }
    struct TCase {
        const char* Title;
        TRoomPlan Plan;
    };
    const TCase cases[] = {
        {"built-in room, 16 quads, 32 x 32 lightmaps (first light 8 x 8)", BuiltInRoomPlan()},
        {"rooms/hall.obj, 38 quads, 32 x 32 lightmaps (first light 8 x 8)",
         ReadRoomFile(std::string(RADIOSITY_ROOMS) + "/hall.obj")},
    };
    std::printf("live_light_bench: %d lamp moves a room, from the move to the light\n", moves);
    for (const TCase& c : cases) {
        TRoom room = LoadedRoom(c.Plan, 32);
        const TFigures figures = MoveLamps(room, moves, threads);
        std::printf("%s\n  first light   %s\n  full light    %s\n", c.Title, Spread(figures.FirstLight).c_str(),
                    Spread(figures.FullLight).c_str());
    }
    return 0;
}
