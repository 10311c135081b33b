#include "app/commands/cli.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

CommandLine Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "radiosity");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, NoArgumentsOpensTheWindowOnTheBuiltInRoom)
{
    EXPECT_EQ(Parse({}).What, CommandLine::Kind::Window);
    EXPECT_EQ(Parse({}).Window.RoomFile, "");
    CommandLine own = Parse({"--room", "rooms/hall.obj"});
    ASSERT_EQ(own.What, CommandLine::Kind::Window) << own.Error;
    EXPECT_EQ(own.Window.RoomFile, "rooms/hall.obj");
}

TEST(CommandLine, BakeDefaultsAndEveryOption)
{
    CommandLine plain = Parse({"bake"});
    ASSERT_EQ(plain.What, CommandLine::Kind::Bake);
    EXPECT_EQ(plain.Bake.RoomFile, "");
    EXPECT_EQ(plain.Bake.SceneFolder, "");
    EXPECT_EQ(plain.Bake.OutFolder, "");
    EXPECT_EQ(plain.Bake.LampSide, 1);
    EXPECT_FALSE(plain.Bake.Seed.has_value());
    EXPECT_EQ(plain.Bake.PreviewFile, "");
    EXPECT_EQ(plain.Bake.PreviewAngle, 30.f);
    EXPECT_FALSE(plain.Bake.Path.has_value());
    EXPECT_EQ(plain.Bake.Threads, 0);

    CommandLine full = Parse({"bake", "--room", "r.obj", "--scene", "assets", "--out", "out dir", "--lamp", "floor", "--seed",
                              "4294967295", "--preview", "p.png", "--angle", "-12.5", "--probe", "reference", "--threads", "3"});
    ASSERT_EQ(full.What, CommandLine::Kind::Bake) << full.Error;
    EXPECT_EQ(full.Bake.RoomFile, "r.obj");
    EXPECT_EQ(full.Bake.SceneFolder, "assets");
    EXPECT_EQ(full.Bake.OutFolder, "out dir");
    EXPECT_EQ(full.Bake.LampSide, -1);
    EXPECT_EQ(full.Bake.Seed, 4294967295u);
    EXPECT_EQ(full.Bake.PreviewFile, "p.png");
    EXPECT_EQ(full.Bake.PreviewAngle, -12.5f);
    EXPECT_EQ(full.Bake.Path, TProbePath::Reference);
    EXPECT_EQ(full.Bake.Threads, 3);
}

TEST(CommandLine, TheWindowTakesARoomAProbePathAndThreads)
{
    CommandLine plain = Parse({});
    ASSERT_EQ(plain.What, CommandLine::Kind::Window);
    EXPECT_FALSE(plain.Window.Path.has_value());
    CommandLine full = Parse({"--probe", "gl", "--room", "r.obj", "--threads", "2"});
    ASSERT_EQ(full.What, CommandLine::Kind::Window) << full.Error;
    EXPECT_EQ(full.Window.RoomFile, "r.obj");
    EXPECT_EQ(full.Window.Path, TProbePath::Gl);
    EXPECT_EQ(full.Window.Threads, 2);
    for (const char* name : {"cpu", "gl", "reference"})
        EXPECT_EQ(ProbePathName(*Parse({"bake", "--probe", name}).Bake.Path), std::string(name));
}

TEST(CommandLine, ConvertTakesExactlyTwoNames)
{
    CommandLine line = Parse({"convert", "a.tga", "b.bmp"});
    ASSERT_EQ(line.What, CommandLine::Kind::Convert);
    EXPECT_EQ(line.Convert.InFile, "a.tga");
    EXPECT_EQ(line.Convert.OutFile, "b.bmp");
}

struct BadCase {
    const char* Name;
    std::vector<const char*> Args;
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsAnErrorWithAReason)
{
    CommandLine line = Parse(GetParam().Args);
    EXPECT_EQ(line.What, CommandLine::Kind::Error);
    EXPECT_FALSE(line.Error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(BadCase{"UnknownCommand", {"render"}}, BadCase{"ConvertOneName", {"convert", "a.bmp"}},
                      BadCase{"ConvertThreeNames", {"convert", "a", "b", "c"}},
                      BadCase{"SeedNegative", {"bake", "--seed", "-1"}},
                      BadCase{"SeedTooBig", {"bake", "--seed", "4294967296"}},
                      BadCase{"SeedNotANumber", {"bake", "--seed", "12x"}},
                      BadCase{"LampSideways", {"bake", "--lamp", "wall"}},
                      BadCase{"AngleNotANumber", {"bake", "--angle", "east"}},
                      BadCase{"ProbeUnknown", {"bake", "--probe", "gpu"}},
                      BadCase{"ProbeOfBefore", {"bake", "--probe", "fast"}},
                      BadCase{"ThreadsNone", {"bake", "--threads", "0"}},
                      BadCase{"ThreadsNotANumber", {"bake", "--threads", "all"}},
                      BadCase{"WindowProbeUnknown", {"--probe", "gpu"}},
                      BadCase{"WindowThreadsMissing", {"--threads"}},
                      BadCase{"MissingValue", {"bake", "--out"}},
                      BadCase{"UnknownOption", {"bake", "--fast", "1"}},
                      BadCase{"RoomWithoutAFile", {"--room"}},
                      BadCase{"WindowUnknownOption", {"--rooms", "a.obj"}},
                      BadCase{"WindowTwoRooms", {"--room", "a.obj", "--room", "b.obj"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLine, BakeCanWriteTheLitRoomAsGltf)
{
    EXPECT_EQ(Parse({"bake"}).Bake.GltfFile, "");
    for (const char* name : {"out/room.glb", "Room.GLTF"}) {
        CommandLine line = Parse({"bake", "--gltf", name});
        ASSERT_EQ(line.What, CommandLine::Kind::Bake) << line.Error;
        EXPECT_EQ(line.Bake.GltfFile, name);
    }
}

TEST(CommandLine, ExportDefaultsAndEveryOption)
{
    CommandLine plain = Parse({"export", "room.glb"});
    ASSERT_EQ(plain.What, CommandLine::Kind::Export) << plain.Error;
    EXPECT_EQ(plain.Export.RoomFile, "");
    EXPECT_EQ(plain.Export.SceneFolder, "");
    EXPECT_EQ(plain.Export.LightsFolder, "");
    EXPECT_EQ(plain.Export.LampSide, 1);
    EXPECT_EQ(plain.Export.OutFile, "room.glb");

    CommandLine full = Parse({"export", "--room", "r.obj", "--scene", "assets", "room.gltf", "--lights", "saved light",
                              "--lamp", "floor"});
    ASSERT_EQ(full.What, CommandLine::Kind::Export) << full.Error;
    EXPECT_EQ(full.Export.RoomFile, "r.obj");
    EXPECT_EQ(full.Export.SceneFolder, "assets");
    EXPECT_EQ(full.Export.LightsFolder, "saved light");
    EXPECT_EQ(full.Export.LampSide, -1);
    EXPECT_EQ(full.Export.OutFile, "room.gltf");
}

INSTANTIATE_TEST_SUITE_P(
    Gltf, BadCommandLine,
    ::testing::Values(BadCase{"BakeGltfOfAnotherKind", {"bake", "--gltf", "room.obj"}},
                      BadCase{"BakeGltfWithoutAName", {"bake", "--gltf"}},
                      BadCase{"ExportWithoutAName", {"export", "--scene", "assets"}},
                      BadCase{"ExportTwoNames", {"export", "a.glb", "b.glb"}},
                      BadCase{"ExportOfAnotherKind", {"export", "room.png"}},
                      BadCase{"ExportLampSideways", {"export", "--lamp", "wall", "room.glb"}},
                      BadCase{"ExportMissingValue", {"export", "room.glb", "--lights"}},
                      BadCase{"ExportUnknownOption", {"export", "--out", "dir", "room.glb"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The reason a command line is refused, word for word where it matters.
struct ReasonCase {
    const char* Name;
    std::vector<const char*> Args;
    const char* Error;
};

class CommandLineReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(CommandLineReason, SaysWhatIsWrong)
{
    CommandLine line = Parse(GetParam().Args);
    ASSERT_EQ(line.What, CommandLine::Kind::Error);
    EXPECT_EQ(line.Error, GetParam().Error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineReason,
    ::testing::Values(
        ReasonCase{"BakeUnknownOptionAtTheEnd", {"bake", "--seed", "3", "--frobnicate"}, "bake: unknown option --frobnicate"},
        ReasonCase{"BakeUnknownArgumentAtTheEnd", {"bake", "stray"}, "bake: unknown argument stray"},
        ReasonCase{"BakeKnownOptionWithoutItsValue", {"bake", "--seed"}, "bake: --seed needs a value"},
        ReasonCase{"ExportUnknownOptionAtTheEnd", {"export", "room.glb", "--frobnicate"},
                   "export: unknown option --frobnicate"},
        ReasonCase{"AngleWithoutPreview", {"bake", "--angle", "45"},
                   "bake: --angle turns the preview: give --preview FILE too"},
        ReasonCase{"VersionWithMore", {"--version", "bake"}, "unknown option --version"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLine, AngleWithAPreviewTurnsIt)
{
    CommandLine line = Parse({"bake", "--angle", "45", "--preview", "p.png"});
    ASSERT_EQ(line.What, CommandLine::Kind::Bake) << line.Error;
    EXPECT_EQ(line.Bake.PreviewAngle, 45.f);
}

TEST(CommandLine, VersionIsTheProjectsVersion)
{
    EXPECT_EQ(Parse({"--version"}).What, CommandLine::Kind::Version);
    EXPECT_TRUE(std::regex_match(VersionText(), std::regex("radiosity [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << VersionText();
}

TEST(CommandLine, UsageSaysWhereTheReadmeIs)
{
    EXPECT_NE(std::string(UsageText()).find("README.md"), std::string::npos);
    EXPECT_NE(std::string(UsageText()).find("--version"), std::string::npos);
}

TEST(CommandLine, HelpIsRecognised)
{
    EXPECT_EQ(Parse({"--help"}).What, CommandLine::Kind::Help);
    EXPECT_EQ(Parse({"bake", "--help"}).What, CommandLine::Kind::Help);
    EXPECT_EQ(Parse({"export", "--help"}).What, CommandLine::Kind::Help);
}

}  // namespace
