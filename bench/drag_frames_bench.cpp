// Frames while a lamp is dragged, headless: the window's frame loop (a
// frame every 10 ms, as its timer asks) with a lamp move every --move-ms
// milliseconds (10 by default: a mouse that moves at every frame; each move
// starts the live light and cancels the one before), the lightmaps of each pass that ends uploaded, and the
// room drawn at the drawing panel's size. Prints the frames per second and
// the time each frame's work took (move, upload, drawing, glFinish), as
// minimum, median and maximum, while the live light computes on the other
// threads; then the time from the last move to its full light. The
// built-in room and rooms/hall.obj with the project's scene pictures.
//
//   build/bench/drag_frames_bench [--seconds S] [--move-ms M] [--threads N]
#include "app/window/live_session.h"
#include "platform/clock.h"
#include "platform/fpmode.h"
#include "platform/gl.h"
#include "platform/headless_gl.h"
#include "scene/camera.h"
#include "scene/lamp_pick.h"
#include "scene/renderer.h"
#include "scene/room_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PanelWidth = 485, PanelHeight = 447;  // the drawing panel at start
constexpr double FrameInterval = 0.01;               // the window's timer

std::string Spread(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    char text[112];
    std::snprintf(text, sizeof text, "min %6.1f ms   median %6.1f ms   max %6.1f ms", 1000 * seconds.front(),
                  1000 * seconds[seconds.size() / 2], 1000 * seconds.back());
    return text;
}

void Drag(const char* title, const TRoomPlan& plan, double seconds, double moveInterval, int threads)
{
    TRoom room = MakeRoom(plan);
    LoadRoom(room, RADIOSITY_ASSETS);
    TRoomTextures textures;
    UploadRoomTextures(room, textures);
    TLiveSession session;
    session.RoomFile = plan.File;
    session.SceneFolder = RADIOSITY_ASSETS;
    session.Seed = 1217;
    session.Threads = threads;

    const TVector3 home = LampCentre(room, 0);
    const TVector3 size = VectorSub(room.Bounds.Max, room.Bounds.Min);
    const float radius = 0.3f * std::min(size.x, size.z);
    std::vector<double> frameWork;
    int uploads = 0;
    const double start = SecondsNow();
    double nextFrame = start, nextMove = start;
    while (SecondsNow() - start < seconds) {
        const double began = SecondsNow();
        // The mouse moved: lamp 0 goes round a circle about where it hung.
        if (began >= nextMove) {
            nextMove += moveInterval;
            const double angle = 2 * 3.14159265 * (began - start) / seconds;
            const TVector3 wanted{home.x + radius * static_cast<float>(std::cos(angle)), home.y,
                                  home.z + radius * static_cast<float>(std::sin(angle))};
            SetLampPlace(session.Places, {0, ClampLampCentre(room, 0, wanted)});
            ApplyLampPlaces(room, session.Places);
            StartLiveLight(session, room.Plan, room.LampSide);
        }
        // The timer's tick: what ended is uploaded, then the frame.
        if (std::optional<TLiveLightmaps> light = TakeLiveLight(session)) {
            UploadLiveLightmaps(room, textures, *light);
            ++uploads;
        }
        SetWindowProjection(room, PanelWidth, PanelHeight);
        DrawWindowFrame(room, textures, {static_cast<float>(began - start) * 10, 0, 1});
        glFinish();
        frameWork.push_back(SecondsNow() - began);
        nextFrame = std::max(nextFrame + FrameInterval, SecondsNow());
        std::this_thread::sleep_for(std::chrono::duration<double>(nextFrame - SecondsNow()));
    }
    const double dragged = SecondsNow() - start;
    // The lamp stops: its full light.
    const double stopped = SecondsNow();
    double full = -1;
    while (full < 0) {
        const bool ended = session.Light.WaitUntilEnded(0.0005);
        if (std::optional<TLiveLightmaps> light = TakeLiveLight(session)) {
            UploadLiveLightmaps(room, textures, *light);
            if (light->Complete)
                full = SecondsNow() - stopped;
        } else if (ended && session.Light.State().Stage != TLiveStage::Done) {
            std::printf("  the light ended without its full light (%s)\n", session.Light.State().Failure.c_str());
            std::exit(1);
        }
    }
    std::printf("%s\n  %.1f frames/s over %.1f s of dragging (%zu frames, %d with new light), frame's work %s\n"
                "  full light %.3f s after the last move\n",
                title, static_cast<double>(frameWork.size()) / dragged, dragged, frameWork.size(), uploads,
                Spread(frameWork).c_str(), full);
}

}  // namespace

int main(int argc, char** argv)
{
    SetFloatingPointMode();
    double seconds = 3, moveMs = 10;
    int threads = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(0.1, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--move-ms") == 0)
            moveMs = std::max(1.0, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::max(0, std::atoi(argv[i + 1]));
    }
    HeadlessContext context(PanelWidth, PanelHeight);
    InitialGLState();
    std::printf("drag_frames_bench: a lamp dragged for %.1f s, a move every %.0f ms, a frame every 10 ms\n", seconds,
                moveMs);
    Drag("built-in room, 16 quads, 32 x 32 lightmaps", BuiltInRoomPlan(), seconds, moveMs / 1000, threads);
    Drag("rooms/hall.obj, 38 quads, 32 x 32 lightmaps", ReadRoomFile(std::string(RADIOSITY_ROOMS) + "/hall.obj"),
         seconds, moveMs / 1000, threads);
    return 0;
}
