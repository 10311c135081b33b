// The room a command works on: the file's ending chooses its reader, and
// the reader's notices reach the command; lamps placed by --lamp-at only
// where the room has them and within its bounds, a room file's lamp outside
// its bounds noticed.
#include "app/commands/room_choice.h"

#include "tests/support/gl_fixture.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

std::string Rooms() { return std::string(RADIOSITY_SOURCE_DIR) + "/tests/rooms/"; }

struct TChoiceCase {
    std::string Name;
    std::string File;  // in tests/rooms, or "" for the built-in room
    size_t Faces;
    size_t Notices;
};

void PrintTo(const TChoiceCase& test, std::ostream* out) { *out << test.Name; }

class RoomChoice : public testing::TestWithParam<TChoiceCase> {};

TEST_P(RoomChoice, EndingChoosesTheReader)
{
    const TChoiceCase& test = GetParam();
    std::vector<std::string> notices;
    const TRoomPlan plan = ChosenRoomPlan(test.File.empty() ? "" : Rooms() + test.File,
                                          [&](const std::string& notice) { notices.push_back(notice); });
    EXPECT_EQ(plan.Faces.size(), test.Faces);
    EXPECT_EQ(notices.size(), test.Notices);
}

// blender_room as OBJ and glTF: 12 quads either way; only glTF has notices.
INSTANTIATE_TEST_SUITE_P(Files, RoomChoice,
                         testing::Values(TChoiceCase{"BuiltIn", "", 16, 0},
                                         TChoiceCase{"Obj", "blender_room.obj", 12, 0},
                                         TChoiceCase{"Gltf", "blender_room.gltf", 12, 1},
                                         TChoiceCase{"Glb", "blender_room.glb", 12, 1}),
                         [](const testing::TestParamInfo<TChoiceCase>& info) { return info.param.Name; });

// The ending, not the content, chooses: an OBJ room named .GLTF is refused
// as glTF, a glTF room named .obj as OBJ.
TEST(RoomChoiceFile, EndingNotContentChooses)
{
    TempFolder folder;
    std::filesystem::copy_file(Rooms() + "blender_room.obj", folder.File("obj.GLTF"));
    std::filesystem::copy_file(Rooms() + "blender_room.gltf", folder.File("gltf.obj"));
    const std::pair<std::string, std::string> cases[] = {
        {"obj.GLTF", "tinygltf cannot read this file"},
        {"gltf.obj", "gltf.obj: this room has no faces to light"},
    };
    for (const auto& [name, says] : cases) {
        try {
            ChosenRoomPlan(folder.File(name));
            ADD_FAILURE() << name << " read";
        } catch (const ERoomFileError& error) {
            EXPECT_NE(std::string(error.what()).find(says), std::string::npos) << error.what();
        }
    }
}

// A room file of one 40 x 10 floor (x -20..20, z -5..5) under a 10-unit
// ceiling, and a lamp whose centre lies at `lampY`.
std::string WideRoomFile(const TempFolder& folder, float lampY)
{
    const std::string y = std::to_string(lampY);
    const std::string obj = "mtllib room.mtl\n"
                            "v -20 0 -5\nv 20 0 -5\nv 20 0 5\nv -20 0 5\n"
                            "v -20 10 -5\nv -20 10 5\nv 20 10 5\nv 20 10 -5\n"
                            "v -1 " + y + " -1\nv 1 " + y + " -1\nv 1 " + y + " 1\nv -1 " + y + " 1\n"
                            "f 4 3 2 1\nf 5 8 7 6\nusemtl lamp\nf 9 10 11 12\n";
    const std::string mtl = "newmtl lamp\nKe 1 1 1\n";
    WriteFileBytes(folder.File("room.obj"), std::vector<uint8_t>(obj.begin(), obj.end()));
    WriteFileBytes(folder.File("room.mtl"), std::vector<uint8_t>(mtl.begin(), mtl.end()));
    return folder.File("room.obj");
}

struct PlaceCase {
    const char* Name;
    TLampPlace Place;
    std::string Says;  // "" where the place is taken
};

void PrintTo(const PlaceCase& test, std::ostream* out) { *out << test.Name; }

class LampPlaceChecked : public testing::TestWithParam<PlaceCase> {};

// Each axis against its own bounds: the room is 40 wide, 10 high, 10 deep.
TEST_P(LampPlaceChecked, WithinTheRoomOrRefusedNamingTheOptionAndTheBounds)
{
    TempFolder folder;
    TRoomOptions options;
    options.RoomFile = WideRoomFile(folder, 9);
    options.LampPlaces = {GetParam().Place};
    if (GetParam().Says.empty()) {
        const TRoom room = ChosenRoom(options);
        const TVector3 centre = LampCentre(room, 0);
        EXPECT_NEAR(centre.x, GetParam().Place.Centre.x, 1e-5);
        EXPECT_NEAR(centre.z, GetParam().Place.Centre.z, 1e-5);
        return;
    }
    try {
        ChosenRoom(options);
        FAIL() << "taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().Says);
    }
}

const std::string Spans = "which spans x -20 to 20, y 0 to 10, z -5 to 5: give a point within it";

INSTANTIATE_TEST_SUITE_P(
    Places, LampPlaceChecked,
    testing::Values(PlaceCase{"FarAlongTheLongSide", {0, {19, 9, 0}}, ""},
                    PlaceCase{"OnTheWall", {0, {20, 9, 5}}, ""},
                    PlaceCase{"BeyondTheShortSide", {0, {0, 9, 6}},
                              "--lamp-at 0:0,9,6: lamp 0's centre would lie outside the room, " + Spans},
                    PlaceCase{"AboveTheCeiling", {0, {0, 11, 0}},
                              "--lamp-at 0:0,11,0: lamp 0's centre would lie outside the room, " + Spans},
                    PlaceCase{"FarOutside", {0, {1000, 0, 0}},
                              "--lamp-at 0:1000,0,0: lamp 0's centre would lie outside the room, " + Spans},
                    PlaceCase{"ALampTheRoomHasNot", {1, {0, 9, 0}}, "--lamp-at 1:0,9,0: the room has 1 lamp, numbered 0"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RoomNotices, NameALampOfTheFileOutsideItsBounds)
{
    TempFolder folder;
    const std::string inside = WideRoomFile(folder, 9);
    EXPECT_TRUE(RoomNotices(ChosenRoom(TRoomOptions{inside, 1, {}, {}})).empty());
    const std::string outside = WideRoomFile(folder, 30);
    const std::vector<std::string> notices = RoomNotices(ChosenRoom(TRoomOptions{outside, 1, {}, {}}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], outside + ": lamp 0 (its centre at 0,30,0) lies outside the room, which spans x -20 to 20, "
                                    "y 0 to 10, z -5 to 5: it lights the room from outside, through the walls if at all");
    // The built-in room's lamp lies inside, and a plan without a file says nothing.
    EXPECT_TRUE(RoomNotices(ChosenRoom(TRoomOptions{})).empty());
}

}  // namespace
