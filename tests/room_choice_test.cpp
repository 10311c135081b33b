// The room a command asks for: lamps placed by --lamp-at only where the
// room has them and within its bounds, a room file's lamp outside its
// bounds noticed, and a room that cannot fit refused before it is built.
#include "app/commands/room_choice.h"

#include "tests/support/gl_fixture.h"
#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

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
    EXPECT_TRUE(RoomNotices(ChosenRoom(TRoomOptions{inside, 1, {}})).empty());
    const std::string outside = WideRoomFile(folder, 30);
    const std::vector<std::string> notices = RoomNotices(ChosenRoom(TRoomOptions{outside, 1, {}}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], outside + ": lamp 0 (its centre at 0,30,0) lies outside the room, which spans x -20 to 20, "
                                    "y 0 to 10, z -5 to 5: it lights the room from outside, through the walls if at all");
    // The built-in room's lamp lies inside, and a plan without a file says nothing.
    EXPECT_TRUE(RoomNotices(ChosenRoom(TRoomOptions{})).empty());
}

}  // namespace
