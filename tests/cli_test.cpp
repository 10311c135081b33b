/*
 * Checks the command-line parser on every command it knows. Parse puts the program name in front
 * of the given words and hands them to ParseCommandLine. The CommandLine it returns names one Kind
 * and fills the matching option record, or the Error text. Suites cover defaults, every option,
 * refusals (BadCommandLine is instantiated twice), exact refusal messages, and a round trip:
 * BakeCommandText prints options as one shell line, bash splits it into words, and the parser must
 * rebuild the same options.
 */
#include "app/commands/cli.h"

#include "tests/support/scene_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// The vector is taken by value, so inserting the name changes only this copy; {"bake"} becomes an
// argc of 2 with "radiosity" first.
CommandLine Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "radiosity");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// With no words at all the window opens, and an empty RoomFile stands for the built-in room;
// --room alone still opens the window rather than starting a bake.
TEST(CommandLine, NoArgumentsOpensTheWindowOnTheBuiltInRoom)
{
    EXPECT_EQ(Parse({}).What, CommandLine::Kind::Window);
    EXPECT_EQ(Parse({}).Window.RoomFile, "");
    CommandLine own = Parse({"--room", "rooms/hall.obj"});
    ASSERT_EQ(own.What, CommandLine::Kind::Window) << own.Error;
    EXPECT_EQ(own.Window.RoomFile, "rooms/hall.obj");
}

// Every field of a bare "bake" is checked, so a changed default shows here. Seed and Path are
// optionals left empty, and Threads is 0 even though an explicit --threads 0 is refused below.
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
    EXPECT_EQ(plain.Bake.RankTimeout, BakeOptions::DefaultRankTimeout);
    EXPECT_EQ(Parse({"bake", "--rank-timeout", "12.5"}).Bake.RankTimeout, 12.5);

    // "out dir" is one word holding a space, and 4294967295 is the largest 32-bit seed (one more
    // is refused below). "-12.5" is read as the angle's value, not as an option, and "floor" sets
    // LampSide to -1.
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
    // Parsing each probe name and naming the result with ProbePathName gives back the same word.
    for (const char* name : {"cpu", "gl", "reference"})
        EXPECT_EQ(ProbePathName(*Parse({"bake", "--probe", name}).Bake.Path), std::string(name));
}

// The two names fill InFile and then OutFile in word order; one name or three are refused below.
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

// Only the kind and a nonempty reason are checked here; CommandLineReason checks the exact words.
TEST_P(BadCommandLine, IsAnErrorWithAReason)
{
    CommandLine line = Parse(GetParam().Args);
    EXPECT_EQ(line.What, CommandLine::Kind::Error);
    EXPECT_FALSE(line.Error.empty());
}

// The seed cases bracket the 32-bit range (-1 and 4294967296) and refuse trailing text ("12x").
// Options given with no command belong to the window and are checked like the bake's.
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

// An empty GltfFile means no glTF is written. Both ".glb" and upper-case ".GLTF" are accepted,
// while another extension is refused in the Gltf cases.
TEST(CommandLine, BakeCanWriteTheLitRoomAsGltf)
{
    EXPECT_EQ(Parse({"bake"}).Bake.GltfFile, "");
    for (const char* name : {"out/room.glb", "Room.GLTF"}) {
        CommandLine line = Parse({"bake", "--gltf", name});
        ASSERT_EQ(line.What, CommandLine::Kind::Bake) << line.Error;
        EXPECT_EQ(line.Bake.GltfFile, name);
    }
}

// A bare "export" plus its output name leaves every other field at its default, and LampSide
// starts at 1 as for the bake.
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
                              "--lamp", "floor", "--lamp-at", "1:2,3.5,-4"});
    ASSERT_EQ(full.What, CommandLine::Kind::Export) << full.Error;
    EXPECT_EQ(full.Export.RoomFile, "r.obj");
    EXPECT_EQ(full.Export.SceneFolder, "assets");
    EXPECT_EQ(full.Export.LightsFolder, "saved light");
    EXPECT_EQ(full.Export.LampSide, -1);
    ASSERT_EQ(full.Export.LampPlaces.size(), 1u);
    EXPECT_EQ(full.Export.LampPlaces[0].Lamp, 1);
    EXPECT_EQ(full.Export.LampPlaces[0].Centre.y, 3.5f);
    EXPECT_EQ(full.Export.OutFile, "room.gltf");
}

// A second instantiation of the same suite under the prefix Gltf. It also holds the layout limits:
// --texels-per-unit must be above 0, and --atlas-size a power of two from 16 to 16384.
INSTANTIATE_TEST_SUITE_P(
    Gltf, BadCommandLine,
    ::testing::Values(BadCase{"BakeGltfOfAnotherKind", {"bake", "--gltf", "room.obj"}},
                      BadCase{"BakeGltfWithoutAName", {"bake", "--gltf"}},
                      BadCase{"ExportWithoutAName", {"export", "--scene", "assets"}},
                      BadCase{"ExportTwoNames", {"export", "a.glb", "b.glb"}},
                      BadCase{"ExportOfAnotherKind", {"export", "room.png"}},
                      BadCase{"ExportLampSideways", {"export", "--lamp", "wall", "room.glb"}},
                      BadCase{"ExportMissingValue", {"export", "room.glb", "--lights"}},
                      BadCase{"ExportUnknownOption", {"export", "--out", "dir", "room.glb"}},
                      BadCase{"ExportLampAtWithoutAPlace", {"export", "--lamp-at", "0", "room.glb"}},
                      BadCase{"RankTimeoutNotANumber", {"bake", "--rank-timeout", "soon"}},
                      BadCase{"RankTimeoutBelowASecond", {"bake", "--rank-timeout", "0.5"}},
                      BadCase{"TexelsPerUnitZero", {"bake", "--texels-per-unit", "0"}},
                      BadCase{"TexelsPerUnitNotANumber", {"--texels-per-unit", "nan"}},
                      BadCase{"TexelsPerUnitNegative", {"export", "--texels-per-unit", "-2", "room.glb"}},
                      BadCase{"AtlasSizeNotAPowerOfTwo", {"bake", "--atlas-size", "1000"}},
                      BadCase{"AtlasSizeTooSmall", {"--atlas-size", "8"}},
                      BadCase{"AtlasSizeTooLarge", {"export", "--atlas-size", "32768", "room.glb"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The reason a command line is refused, word for word where it matters.
struct ReasonCase {
    const char* Name;
    std::vector<const char*> Args;
    const char* Error;
};

class CommandLineReason : public ::testing::TestWithParam<ReasonCase> {};

// ASSERT comes first, so a wrongly accepted line stops before its empty Error is compared.
TEST_P(CommandLineReason, SaysWhatIsWrong)
{
    CommandLine line = Parse(GetParam().Args);
    ASSERT_EQ(line.What, CommandLine::Kind::Error);
    EXPECT_EQ(line.Error, GetParam().Error);
}

// Unknown words carry the command's prefix ("bake: ", "export: "), but none for the window.
// --version is accepted only on its own; a following word makes it an unknown option.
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
        ReasonCase{"VersionWithMore", {"--version", "bake"}, "unknown option --version"},
        ReasonCase{"TexelsPerUnitBelowZero", {"bake", "--texels-per-unit", "-1"},
                   "bake: --texels-per-unit takes a number of texels per unit of length above 0, not '-1'"},
        ReasonCase{"AtlasSizeNotAPowerOfTwo", {"--atlas-size", "100"},
                   "--atlas-size takes a power of two from 16 to 16384, not '100'"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The layout options mean the same to the bake, the export and the window.
TEST(CommandLine, EveryRoomCommandTakesTheLayout)
{
    const CommandLine lines[] = {
        Parse({"bake", "--texels-per-unit", "4.5", "--atlas-size", "256"}),
        Parse({"export", "--texels-per-unit", "4.5", "--atlas-size", "256", "room.glb"}),
        Parse({"--texels-per-unit", "4.5", "--atlas-size", "256"}),
    };
    // The pointers follow the order of lines: the Layout record that a bake, an export and the
    // window each fill.
    const TLayoutOptions* layouts[] = {&lines[0].Bake.Layout, &lines[1].Export.Layout, &lines[2].Window.Layout};
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(lines[k].What, CommandLine::Kind::Error) << lines[k].Error;
        EXPECT_EQ(layouts[k]->TexelsPerUnit, 4.5f);
        EXPECT_EQ(layouts[k]->AtlasSize, 256);
    }
    // Without the options, TexelsPerUnit stays 0 (a value the option itself refuses) and AtlasSize
    // is DefaultAtlasSize.
    EXPECT_EQ(Parse({"bake"}).Bake.Layout.TexelsPerUnit, 0.f);
    EXPECT_EQ(Parse({"bake"}).Bake.Layout.AtlasSize, DefaultAtlasSize);
}

TEST(CommandLine, AngleWithAPreviewTurnsIt)
{
    CommandLine line = Parse({"bake", "--angle", "45", "--preview", "p.png"});
    ASSERT_EQ(line.What, CommandLine::Kind::Bake) << line.Error;
    EXPECT_EQ(line.Bake.PreviewAngle, 45.f);
}

TEST(CommandLine, VersionIsTheProjectsVersion)
{
    EXPECT_EQ(Parse({"--version"}).What, CommandLine::Kind::Version);
    // regex_match needs the whole text to match: the name, a space, three dot-separated numbers
    // and exactly one newline.
    EXPECT_TRUE(std::regex_match(VersionText(), std::regex("radiosity [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << VersionText();
}

TEST(CommandLine, UsageSaysWhereTheReadmeIs)
{
    EXPECT_NE(std::string(UsageText()).find("README.md"), std::string::npos);
    EXPECT_NE(std::string(UsageText()).find("--version"), std::string::npos);
}

// --help is recognised before any command as well as after bake or export.
TEST(CommandLine, HelpIsRecognised)
{
    EXPECT_EQ(Parse({"--help"}).What, CommandLine::Kind::Help);
    EXPECT_EQ(Parse({"bake", "--help"}).What, CommandLine::Kind::Help);
    EXPECT_EQ(Parse({"export", "--help"}).What, CommandLine::Kind::Help);
}

// The bake command the window prints, read back by a real shell and then by
// the command line: the same options, whatever the names hold.
struct PrintedBakeCase {
    const char* Name;
    BakeOptions Options;
};

void PrintTo(const PrintedBakeCase& test, std::ostream* out) { *out << test.Name; }

// A room path with a space and a quote, the largest 32-bit seed, and lamp coordinates such as
// -3.25e-7 and 1e4 that must survive printing and parsing bit for bit.
BakeOptions WindowsLight()
{
    BakeOptions options;
    options.RoomFile = "my rooms/it's here.obj";
    options.LampSide = -1;
    options.Seed = 4294967295u;
    options.LampPlaces = {{0, {1.1f, 19, -3.25e-7f}}, {2, {-0.1f, 2.5f, 1e4f}}};
    return options;
}

// Starts from WindowsLight and moves every other field off its default, so each option must appear
// in the printed command.
BakeOptions EveryOption()
{
    BakeOptions options = WindowsLight();
    options.SceneFolder = "scene dir";
    options.OutFolder = "out";
    options.PreviewFile = "p.png";
    options.PreviewAngle = -12.5f;
    options.Path = TProbePath::Gl;
    options.Threads = 3;
    options.GltfFile = "room.glb";
    options.RankTimeout = 42;
    options.Layout = {.TexelsPerUnit = 2.75f, .AtlasSize = 512};
    return options;
}

// Names holding newlines, a tab, shell expansions, quotes, a backslash and a control byte, which
// the printed command must quote so bash gives them back unchanged. Seed 0 is set rather than
// absent, so it must still be printed.
BakeOptions OddNames()
{
    BakeOptions options;
    options.RoomFile = "two\nlines\n.obj";
    options.OutFolder = "tab\there";
    options.SceneFolder = "$HOME `id` \"q\" *";
    options.PreviewFile = "it's \\ a \x01 picture.png";
    options.Seed = 0;
    return options;
}

// The words bash makes of `command`.
std::vector<std::string> WordsOfBash(const std::string& command)
{
    TempFolder folder;
    {
        // The inner block closes the stream, so the script is complete on disk before bash reads
        // it.
        std::ofstream script(folder.File("words.sh"));
        // set -- makes the words bash forms from the command into $@. printf ends each one with a
        // zero byte, so words holding newlines or tabs still split correctly.
        script << "set -- " << command << "\nprintf '%s\\0' \"$@\"\n";
    }
    // If popen fails, shell is null, nothing is read and the list comes back empty, which the
    // caller's ASSERT_GE reports.
    FILE* shell = ::popen(("bash " + folder.File("words.sh")).c_str(), "r");
    std::string out;
    for (int c; shell && (c = std::fgetc(shell)) != EOF;)
        out += static_cast<char>(c);
    if (shell)
        ::pclose(shell);
    std::vector<std::string> words;
    // Cuts the output at each zero byte; printf ends every word with one, so no word is left over.
    for (size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(out.substr(start, end - start));
    return words;
}

class PrintedBakeCommand : public ::testing::TestWithParam<PrintedBakeCase> {};

TEST_P(PrintedBakeCommand, ReadsBackToTheSameOptions)
{
    const BakeOptions& want = GetParam().Options;
    const std::string text = BakeCommandText(want);
    // The command must fit on one line, so a newline inside a name has to be printed as an escape.
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
    std::vector<std::string> words = WordsOfBash(text);
    ASSERT_GE(words.size(), 2u) << text;
    EXPECT_EQ(words[0], "radiosity");
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    // The words already begin with "radiosity", so they go straight to ParseCommandLine; Parse
    // would add the name a second time.
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(line.What, CommandLine::Kind::Bake) << text << ": " << line.Error;
    const BakeOptions& got = line.Bake;
    EXPECT_EQ(got.RoomFile, want.RoomFile);
    EXPECT_EQ(got.SceneFolder, want.SceneFolder);
    EXPECT_EQ(got.OutFolder, want.OutFolder);
    EXPECT_EQ(got.LampSide, want.LampSide);
    EXPECT_EQ(got.Seed, want.Seed);
    EXPECT_EQ(got.PreviewFile, want.PreviewFile);
    // Floats are compared with exact equality, so the printed numbers must keep every bit.
    EXPECT_EQ(got.PreviewAngle, want.PreviewAngle);
    EXPECT_EQ(got.Path, want.Path);
    EXPECT_EQ(got.Threads, want.Threads);
    EXPECT_EQ(got.GltfFile, want.GltfFile);
    EXPECT_EQ(got.Layout.TexelsPerUnit, want.Layout.TexelsPerUnit);
    EXPECT_EQ(got.Layout.AtlasSize, want.Layout.AtlasSize);
    EXPECT_EQ(got.RankTimeout, want.RankTimeout);
    ASSERT_EQ(got.LampPlaces.size(), want.LampPlaces.size());
    for (size_t i = 0; i < want.LampPlaces.size(); ++i) {
        EXPECT_EQ(got.LampPlaces[i].Lamp, want.LampPlaces[i].Lamp);
        EXPECT_EQ(got.LampPlaces[i].Centre.x, want.LampPlaces[i].Centre.x);
        EXPECT_EQ(got.LampPlaces[i].Centre.y, want.LampPlaces[i].Centre.y);
        EXPECT_EQ(got.LampPlaces[i].Centre.z, want.LampPlaces[i].Centre.z);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, PrintedBakeCommand,
                         ::testing::Values(PrintedBakeCase{"Defaults", BakeOptions()},
                                           PrintedBakeCase{"TheWindowsLight", WindowsLight()},
                                           PrintedBakeCase{"EveryOption", EveryOption()},
                                           PrintedBakeCase{"NamesWithControlAndShellCharacters", OddNames()}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PrintedBakeCommand, NamesOnlyWhatDiffersFromTheDefaults)
{
    BakeOptions options;
    options.Seed = 7;
    // Only the seed differs from the defaults, yet the lamp side is printed even at its default,
    // as "--lamp ceiling".
    EXPECT_EQ(BakeCommandText(options), "radiosity bake --lamp ceiling --seed 7");
    EXPECT_EQ(ShellWord("a b"), "'a b'");
    // A single quote ends the quoted part, adds an escaped quote and opens a new quoted part.
    EXPECT_EQ(ShellWord("it's"), "'it'\\''s'");
    // A newline is written in bash's $'...' form as \x0a, which keeps the printed command on one
    // line.
    EXPECT_EQ(ShellWord("a\nb"), "$'a\\x0ab'");
}

}  // namespace
