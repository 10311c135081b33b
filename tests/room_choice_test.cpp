// The room a command works on: the file's ending chooses its reader, and
// the reader's notices reach the command.
#include "app/commands/room_choice.h"

#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
