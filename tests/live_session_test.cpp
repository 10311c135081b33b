// The window's live light without the window: lamps placed as the bake
// places them, and a storm of lamp moves that leaves no thread, texture or
// memory behind and ends on the bake's bytes of the last place.
#include "app/window/live_session.h"

#include "app/commands/bake.h"
#include "app/commands/cli.h"
#include "app/commands/lightmap_files.h"
#include "platform/gl.h"
#include "scene/lamp_pick.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string SourceFolder = RADIOSITY_SOURCE_DIR;
const std::string SmallScene = SourceFolder + "/tests/golden/scene";  // 8 x 8 lightmaps

// A lamp moved step by step ends where one placement from the plan puts it,
// bit for bit: what the bake of the printed command builds.
TEST(LampPlaces, ManyMovesEndWhereOnePlacementPutsTheLamp)
{
    TRoom room = MakeRoom(BuiltInRoomPlan());
    std::vector<TLampPlace> places;
    for (int step = 1; step <= 100; ++step) {
        SetLampPlace(places, {0, {0.137f * step, 19, -0.091f * step}});
        ApplyLampPlaces(room, places);
    }
    TRoom once = MakeRoom(BuiltInRoomPlan());
    PlaceLamps(once, {places.back()});
    ASSERT_EQ(places.size(), 1u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(room.Lamps[0].Corners[k].x, once.Lamps[0].Corners[k].x);
        EXPECT_EQ(room.Lamps[0].Corners[k].z, once.Lamps[0].Corners[k].z);
    }
}

TEST(LampPlaces, TheLampChoiceMirrorsAMovedLampFromWhereItIs)
{
    TRoom room = MakeRoom(BuiltInRoomPlan());
    std::vector<TLampPlace> places;
    SetLampPlace(places, {0, {7, 19, -3}});
    ApplyLampPlaces(room, places);
    ChooseLamp(room, 1);
    MirrorLampPlaces(room, places);
    const TVector3 centre = LampCentre(room, 0);
    EXPECT_EQ(centre.x, 7);
    EXPECT_EQ(centre.y, -19);
    EXPECT_EQ(centre.z, -3);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].Centre.y, -19) << "the bake command places it on the floor side";
}

int ThreadsOfThisProcess()
{
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

// Resident memory in kB.
long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The GL texture names in use up to `highest`.
int TexturesInUse(GLuint highest)
{
    int count = 0;
    for (GLuint name = 1; name <= highest; ++name)
        count += glIsTexture(name) == GL_TRUE;
    return count;
}

// What Save writes while the room shows live light is the last full light
// that completed, never a first light or a pass in the middle, which the
// bake command printed with it would not give.
TEST(LiveSession, OnlyACompletedFullLightIsKeptForSave)
{
    TempFolder scene;
    WriteScene(scene, 16);
    TLiveSession session;
    session.SceneFolder = scene.Path();
    session.Seed = 5;
    session.Threads = 1;
    const TRoom room = MakeRoom(BuiltInRoomPlan());
    StartLiveLight(session, room.Plan, 1);
    int partial = 0;
    bool complete = false;
    const auto take = [&] {
        if (std::optional<TLiveLightmaps> light = TakeLiveLight(session)) {
            if (light->Complete) {
                complete = true;
                return;
            }
            ++partial;
            EXPECT_FALSE(session.LastFull) << "kept for Save: the " << (light->Stage == TLiveStage::FirstLight ? "first" : "full")
                                           << " light's pass " << light->Pass;
        }
    };
    while (!session.Light.WaitUntilEnded(0.001))
        take();
    take();
    EXPECT_GT(partial, 0) << "no pass before the last was seen";
    ASSERT_TRUE(complete);
    ASSERT_TRUE(session.LastFull);
    EXPECT_EQ(session.LastFull->Lightmaps[0].Width, 16) << "the full light's size";
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizerRuns = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizerRuns = true;
#else
constexpr bool AddressSanitizerRuns = false;
#endif
#else
constexpr bool AddressSanitizerRuns = false;
#endif

class LiveStorm : public GlTest {};

// A storm of moves as a fast drag makes them: 200 places a round, each
// starting the light and cancelling the one before, the window's polling
// and uploading between them, ten rounds. Afterwards one thread is left (the
// light's own, idle), as many textures as the room has pictures, memory as
// it was after the first round, and the light of the last place is the
// bake's.
TEST_F(LiveStorm, LeavesNothingBehindAndEndsOnTheBakeOfTheLastPlace)
{
    int threadsWithSession = 0;
    {
        TLiveSession session;
        session.SceneFolder = SmallScene;
        session.Seed = 1217;
        session.Threads = 2;
        const int threadsIdle = ThreadsOfThisProcess();

        // The window's room, built and drawn with uploaded light.
        TRoom room = MakeRoom(BuiltInRoomPlan());
        LoadRoom(room, SmallScene);
        TRoomTextures textures;
        UploadRoomTextures(room, textures);
        GLuint highest = 0;
        const auto poll = [&] {
            if (std::optional<TLiveLightmaps> light = TakeLiveLight(session)) {
                UploadLiveLightmaps(room, textures, *light);
                for (const GlName& lightmap : textures.Lightmaps)
                    highest = std::max(highest, lightmap.Name);
            }
        };

        long residentAfterFirst = 0;
        const int rounds = 10, moves = 200;
        for (int round = 0; round < rounds; ++round) {
            for (int move = 0; move < moves; ++move) {
                // Across the ceiling and back, into the clamp at the walls.
                const float s = static_cast<float>(move) / moves;
                TVector3 wanted{-20 + 40 * s, 19, round % 2 ? 18 - 36 * s : -18 + 36 * s};
                wanted = ClampLampCentre(room, 0, wanted);
                SetLampPlace(session.Places, {0, wanted});
                ApplyLampPlaces(room, session.Places);
                StartLiveLight(session, room.Plan, room.LampSide);
                poll();
            }
            if (round == 0)
                residentAfterFirst = ResidentKb();
        }
        // The last place's light to its end, as the window's timer takes it.
        while (!session.Light.WaitUntilEnded(0.01))
            poll();
        poll();
        ASSERT_EQ(session.Light.State().Stage, TLiveStage::Done) << session.Light.State().Failure;
        ASSERT_TRUE(session.LastFull) << "the full light of the last place completed";

        EXPECT_EQ(ThreadsOfThisProcess(), threadsIdle) << "no thread of a cancelled light is left";
        EXPECT_EQ(TexturesInUse(highest + 64), static_cast<int>(room.Lightmaps.size() + room.SurfaceTextures.size()))
            << "every replaced lightmap's texture was deleted";
        for (size_t n = 0; n < room.Lightmaps.size(); ++n) {
            const TTextureImage& shown = room.Lightmaps[n];
            const TTextureImage& full = session.LastFull->Lightmaps[n];
            ASSERT_EQ(shown.Width, full.Width);
            EXPECT_TRUE(std::equal(shown.Pixels.get(),
                                   shown.Pixels.get() + static_cast<size_t>(shown.Width) * shown.Height * 4,
                                   full.Pixels.get()))
                << "the window shows the full light of lightmap " << n;
        }
        // Flat: a leak of one room copy a move would be many megabytes here.
        // (AddressSanitizer keeps freed blocks resident in its quarantine.)
        if (!AddressSanitizerRuns) {
            EXPECT_LT(ResidentKb() - residentAfterFirst, 8 * 1024) << "kB grown over nine rounds";
        }

        // What the window shows and what Save writes: the bake's bytes. (The
        // bake makes a GL context of its own: the room's textures go first.)
        textures = TRoomTextures();
        TempFolder baked, saved;
        BakeOptions bake;
        bake.SceneFolder = SmallScene;
        bake.OutFolder = baked.Path();
        bake.Seed = session.Seed;
        bake.LampPlaces = session.Places;
        std::ostringstream err;
        ASSERT_EQ(RunBake(bake, err), 0) << err.str();
        ASSERT_EQ(SaveLightmaps(*session.LastFull, saved.Path()), 16);
        for (int n = 0; n < 16; ++n) {
            const std::vector<uint8_t> want = ReadFileBytes(LightmapFileName(n, baked.Path()));
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(ReadFileBytes(LightmapFileName(n, saved.Path())), want) << "light" << n << ".bmp";
        }
        BakeOptions shown;
        shown.Seed = session.Seed;
        shown.LampPlaces = session.Places;
        EXPECT_EQ(session.LastFullCommand, BakeCommandText(shown));
        threadsWithSession = ThreadsOfThisProcess();
    }
    EXPECT_EQ(ThreadsOfThisProcess(), threadsWithSession - 1) << "the light's thread ends with the session";
}

}  // namespace
