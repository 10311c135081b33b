/*
 * Tests the room-file reader. ParseRoom turns OBJ text into a TRoomPlan of faces, lamps and
 * surface slots, fetching libraries and pictures through a TRoomFileAccess; MemoryFileAccess
 * serves that from an in-memory map, and ReadRoomFile reads from disk. Two tables back most cases:
 * SmallRoomLines with SmallLibraryLines hold every kind of face, and BadRoomStart with
 * BadLibraryStart form a valid prefix that each bad case extends, so expected file:line positions
 * can be counted by hand. Refusals must arrive as one ERoomFileError whose what() is the place, ":
 * ", then Problem. Disk cases cover links, FIFOs, folders and pipes, and every room in rooms/ must
 * face inward.
 */
#include "scene/room_file.h"

#include "tests/support/gl_fixture.h"
#include "tests/support/processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Helpers

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\n")
{
    // Each line, the last included, gets `end` after it, so the text always ends with a line end;
    // the NoEndOnLastLine case strips that final "\n" itself.
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// Coordinates and colours are compared with EXPECT_EQ, not EXPECT_NEAR, so the reader must yield
// exactly the floats the text names, such as 0.125f for "0.125". `where` labels the failing
// corner.
void ExpectCorner(const TVector3& actual, const TVector3& expected, const std::string& where)
{
    EXPECT_EQ(actual.x, expected.x) << where;
    EXPECT_EQ(actual.y, expected.y) << where;
    EXPECT_EQ(actual.z, expected.z) << where;
}

// An ASSERT inside a helper returns only from the helper: on a wrong corner count the corner
// checks are skipped, but the calling test goes on and is marked failed.
template <size_t N>
void ExpectCorners(const std::vector<TVector3>& actual, const TVector3 (&expected)[N], const std::string& what)
{
    ASSERT_EQ(actual.size(), N) << what;
    for (size_t k = 0; k < N; ++k)
        ExpectCorner(actual[k], expected[k], what + ", corner " + std::to_string(k));
}

// A face plan stores four corners whatever its CornerCount, so this overload can only pass with a
// four-entry expected array; it copies the array into a vector and reuses the check above.
template <size_t N>
void ExpectCorners(const std::array<TVector3, 4>& actual, const TVector3 (&expected)[N], const std::string& what)
{
    ExpectCorners(std::vector<TVector3>(actual.begin(), actual.end()), expected, what);
}

// A load is checked on all four points: its slot, the picture path (empty for a colour-only
// surface), whether the picture comes from the scene folder rather than a path of the room's own,
// and its colour. The colour is compared exactly, like a corner.
void ExpectSource(const TSurfaceLoad& load, int slot, const std::string& file, bool inSceneFolder, TVector3 colour)
{
    std::string where = "slot " + std::to_string(slot);
    EXPECT_EQ(load.Slot, slot) << where;
    EXPECT_EQ(load.Source.File, file) << where;
    EXPECT_EQ(load.Source.InSceneFolder, inSceneFolder) << where;
    ExpectCorner(load.Source.Colour, colour, where + " colour");
}

// ---------------------------------------------------------------------------
// A small room with every kind of face. The room file is rooms/small.obj;
// its library sits in a folder of its own, and the picture in a folder
// below that: map_Kd is relative to the library, not to the room file.

const std::vector<std::string> SmallRoomLines = {
    /*  1 */ "# a small room",
    /*  2 */ "mtllib mtl/looks.mtl",
    /*  3 */ "v 0 0 0",
    /*  4 */ "v 1 0 0",
    /*  5 */ "v 1 1 0",
    /*  6 */ "v 0 1 0",
    /*  7 */ "v 0 0 1",
    /*  8 */ "v 1 0 1",
    /*  9 */ "v 1 1 1",
    /* 10 */ "v 0 1 1",
    /* 11 */ "f 1 2 3 4",  // quad 0: no material yet
    /* 12 */ "usemtl paint",
    /* 13 */ "f 5 6 7 8",      // quad 1
    /* 14 */ "f -8 -7 -6 -5",  // quad 2: counted back from vertex 8, so 1 2 3 4
    /* 15 */ "usemtl paint_again",
    /* 16 */ "f 1 5 6 2",  // quad 3: the same colour as paint
    /* 17 */ "usemtl brick",
    /* 18 */ "f 4 8 7 3",  // quad 4
    /* 19 */ "usemtl brick_twin",
    /* 20 */ "f 2 6 7 3",  // quad 5: the same picture and colour as brick
    /* 21 */ "usemtl glow",
    /* 22 */ "v 0.2 0.9 0.2",
    /* 23 */ "v 0.6 0.9 0.2",
    /* 24 */ "v 0.4 0.9 0.6",
    /* 25 */ "f 9 10 11",  // a triangle lamp
    /* 26 */ "usemtl dim",
    /* 27 */ "v 0.2 0.5 0.2",
    /* 28 */ "v 0.6 0.5 0.2",
    /* 29 */ "v 0.7 0.5 0.5",
    /* 30 */ "v 0.4 0.5 0.7",
    /* 31 */ "v 0.1 0.5 0.5",
    /* 32 */ "f 12 13 14 15 16",  // a pentagon lamp
    /* 33 */ "f 1 2 3 4",         // four corners and Ke: a lamp, not a quad
    /* 34 */ "usemtl brick_dark",
    /* 35 */ "f 1 4 8 5",  // quad 6: the picture in another colour
    /* 36 */ "usemtl bright",
    /* 37 */ "f 5 6 7 8",  // quad 7: Kd at the ends of 0..1
};

// In the library, paint and paint_again have one Kd, and brick and brick_twin give the same
// picture and Kd in opposite orders; those pairs must collapse into one slot each. brick_dark
// reuses the picture with a darker Kd, bright tests Kd at 0 and 1, glow has both Kd and Ke, and
// dim has Ke only.
const std::vector<std::string> SmallLibraryLines = {
    "newmtl paint",
    "Kd 0.5 0.25 0.125",
    "newmtl paint_again",
    "Kd 0.5 0.25 0.125",
    "newmtl brick",
    "Kd 0.5 0.5 0.5",
    "map_Kd pics/brick.bmp",
    "newmtl brick_twin",
    "map_Kd pics/brick.bmp",
    "Kd 0.5 0.5 0.5",
    "newmtl brick_dark",
    "Kd 0.25 0.25 0.25",
    "map_Kd pics/brick.bmp",
    "newmtl bright",
    "Kd 1 0 0.5",
    "newmtl glow",
    "Kd 1 1 1",
    "Ke 2 0.5 -1",
    "newmtl dim",
    "Ke 0.25 0.25 0.25",
};

// Paths are as ParseRoom forms them from the room's path "rooms/small.obj": mtllib is resolved
// beside the room file, and map_Kd beside the library. The picture's content is empty because
// these cases only ask whether it is there.
std::map<std::string, std::string> SmallRoomFiles()
{
    return {{"rooms/mtl/looks.mtl", Lines(SmallLibraryLines)}, {"rooms/mtl/pics/brick.bmp", ""}};
}

// All small-room tests parse with the same path and file map, so they differ only in the text they
// pass.
TRoomPlan ReadSmallRoom(const std::string& text)
{
    return ParseRoom(text, "rooms/small.obj", MemoryFileAccess(SmallRoomFiles()));
}

// Vertices 1 to 8 of SmallRoomLines, in file order: vertex n sits at Cube[n - 1].
constexpr TVector3 Cube[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

TEST(RoomFile, QuadsInFileOrderWithTheirCornersAndLines)
{
    TRoomPlan plan = ReadSmallRoom(Lines(SmallRoomLines));
    EXPECT_EQ(plan.File, "rooms/small.obj");
    ASSERT_EQ(plan.Faces.size(), 8u);
    // Quad 2 is written as "f -8 -7 -6 -5". With eight vertices read so far, -8 counts back to
    // vertex 1, which gives the row 1 2 3 4.
    const int corners[8][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {1, 5, 6, 2},
                               {4, 8, 7, 3}, {2, 6, 7, 3}, {1, 4, 8, 5}, {5, 6, 7, 8}};
    const int lines[8] = {11, 13, 14, 16, 18, 20, 35, 37};
    for (int q = 0; q < 8; ++q) {
        TVector3 expected[4];
        for (int k = 0; k < 4; ++k)
            expected[k] = Cube[corners[q][k] - 1];
        ExpectCorners(plan.Faces[q].Corners, expected, "quad " + std::to_string(q));
        EXPECT_EQ(plan.Faces[q].Line, lines[q]) << "quad " << q;
    }
}

TEST(RoomFile, EqualSourcesShareASlotNumberedByFirstUse)
{
    // Slots are numbered by first use: quad 0 has no material and takes slot 0, the scene's
    // white.bmp. The first paint quad takes slot 1, and a later source equal to an earlier one
    // reuses that earlier slot number.
    TRoomPlan plan = ReadSmallRoom(Lines(SmallRoomLines));
    std::vector<int> slots;
    for (const TFacePlan& quad : plan.Faces)
        slots.push_back(quad.Surface);
    // white, paint, paint, paint's colour again, brick, its twin, dark brick, bright
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 1, 1, 2, 2, 3, 4}));
    // SurfaceSlots and the load list agree at 5: one load for each distinct source, not one for
    // each material.
    ASSERT_EQ(plan.SurfaceSlots, 5);
    ASSERT_EQ(plan.SurfaceLoads.size(), 5u);
    // Only the default surface comes from the scene folder; its colour is plain white.
    ExpectSource(plan.SurfaceLoads[0], 0, "white.bmp", true, {1, 1, 1});
    ExpectSource(plan.SurfaceLoads[1], 1, "", false, {0.5f, 0.25f, 0.125f});
    // The same picture with a different Kd is a different source, so brick (0.5) and brick_dark
    // (0.25) hold slots 2 and 3.
    ExpectSource(plan.SurfaceLoads[2], 2, "rooms/mtl/pics/brick.bmp", false, {0.5f, 0.5f, 0.5f});
    ExpectSource(plan.SurfaceLoads[3], 3, "rooms/mtl/pics/brick.bmp", false, {0.25f, 0.25f, 0.25f});
    ExpectSource(plan.SurfaceLoads[4], 4, "", false, {1, 0, 0.5f});
}

TEST(RoomFile, FacesWithKeAreLampsOfAnyCornerCount)
{
    TRoomPlan plan = ReadSmallRoom(Lines(SmallRoomLines));
    ASSERT_EQ(plan.Lamps.size(), 3u);
    const TVector3 triangle[] = {{0.2f, 0.9f, 0.2f}, {0.6f, 0.9f, 0.2f}, {0.4f, 0.9f, 0.6f}};
    const TVector3 pentagon[] = {
        {0.2f, 0.5f, 0.2f}, {0.6f, 0.5f, 0.2f}, {0.7f, 0.5f, 0.5f}, {0.4f, 0.5f, 0.7f}, {0.1f, 0.5f, 0.5f}};
    const TVector3 square[] = {Cube[0], Cube[1], Cube[2], Cube[3]};
    ExpectCorners(plan.Lamps[0].Corners, triangle, "triangle lamp");
    ExpectCorners(plan.Lamps[1].Corners, pentagon, "pentagon lamp");
    ExpectCorners(plan.Lamps[2].Corners, square, "square lamp");
    // glow's Ke 2 0.5 -1 is divided by its largest channel, 2, giving 1, 0.25 and -0.5, and the
    // negative channel becomes 0. dim's Ke 0.25 is already at or below 1 and stays as written.
    ExpectCorner(plan.Lamps[0].Colour, {1, 0.25f, 0}, "Ke 2 0.5 -1: its hue kept, below 0 as 0");
    ExpectCorner(plan.Lamps[1].Colour, {0.25f, 0.25f, 0.25f}, "Ke 0.25");
}

// The same room, written as other programs write text, reads the same.
struct TTextCase {
    // Also the gtest case name, so it must hold only letters, digits and underscores.
    std::string Name;
    // The whole room file, to be parsed against the same library as SmallRoomLines.
    std::string Text;
};

class RoomFileText : public testing::TestWithParam<TTextCase> {};

// Faces are compared on their line, slot and corners, and lamps and slots by count. Line numbers
// must match, so every line-end style has to count lines the same way.
TEST_P(RoomFileText, ReadsAsWithPlainLineEnds)
{
    TRoomPlan expected = ReadSmallRoom(Lines(SmallRoomLines));
    TRoomPlan plan = ReadSmallRoom(GetParam().Text);
    ASSERT_EQ(plan.Faces.size(), expected.Faces.size());
    for (size_t q = 0; q < plan.Faces.size(); ++q) {
        EXPECT_EQ(plan.Faces[q].Line, expected.Faces[q].Line) << "quad " << q;
        EXPECT_EQ(plan.Faces[q].Surface, expected.Faces[q].Surface) << "quad " << q;
        for (int k = 0; k < 4; ++k)
            ExpectCorner(plan.Faces[q].Corners[k], expected.Faces[q].Corners[k], "quad " + std::to_string(q));
    }
    EXPECT_EQ(plan.Lamps.size(), expected.Lamps.size());
    EXPECT_EQ(plan.SurfaceSlots, expected.SurfaceSlots);
}

std::vector<TTextCase> TextCases()
{
    // indented puts a space and a tab before each line and widens its first space into space, tab,
    // space. Every line of SmallRoomLines has a space, so find never returns npos here.
    std::vector<std::string> indented, commented;
    for (const std::string& line : SmallRoomLines) {
        indented.push_back(" \t" + std::string(line).replace(line.find(' '), 1, " \t "));
        // A note after "#" on a vertex or face line holds numbers of its own; they must not be
        // read as extra coordinates or corners.
        commented.push_back(line[0] == 'f' || line[0] == 'v' ? line + " # 1 2 3 a note\tand 4" : line);
    }
    // CrAlone ends lines with a lone "\r", so the reader must count that alone as a line end for
    // the quads' lines to match. ByteOrderMark puts the UTF-8 byte order mark in front of the
    // first line, a comment.
    return {
        {"CrLf", Lines(SmallRoomLines, "\r\n")},
        {"CrAlone", Lines(SmallRoomLines, "\r")},
        {"ByteOrderMark", "\xEF\xBB\xBF" + Lines(SmallRoomLines)},
        {"NoEndOnLastLine", Lines(SmallRoomLines).substr(0, Lines(SmallRoomLines).size() - 1)},
        {"TabsAndIndents", Lines(indented)},
        {"CommentsAfterFacesAndVertices", Lines(commented)},
    };
}

// The name generator returns each case's Name, so failures show as, for example,
// Variants/RoomFileText.CrLf.
INSTANTIATE_TEST_SUITE_P(Variants, RoomFileText, testing::ValuesIn(TextCases()),
                         [](const testing::TestParamInfo<TTextCase>& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// Bad room files: one message each, naming the file and line at fault.

// A room that reads: a triangle lamp, then the quads of each case from line
// 10 on (vertices 1 to 5 exist, the material is paint).
const std::string BadRoomStart = Lines({
    /* 1 */ "mtllib bad.mtl",
    /* 2 */ "v 0 0 0",
    /* 3 */ "v 1 0 0",
    /* 4 */ "v 1 1 0",
    /* 5 */ "v 0 1 0",
    /* 6 */ "v 0 0 1",
    /* 7 */ "usemtl lamp",
    /* 8 */ "f 1 2 5",
    /* 9 */ "usemtl paint",
});

// Lines 1 to 7; a case's materials follow from line 8.
const std::string BadLibraryStart = Lines({
    "newmtl lamp",
    "Ke 1 1 1",
    "newmtl paint",
    "Kd 0.5 0.5 0.5",
    "newmtl picture",
    "Kd 1 1 1",
    "map_Kd brick.bmp",
});

// One refusal case: the inputs, plus what the error's place and problem must show.
struct TBadCase {
    // Used as the gtest name, so it is kept to identifier characters.
    std::string Name;
    // Built by InRoom and InLibrary as BadRoomStart plus the case's lines, except for whole-room
    // cases that give the text outright.
    std::string Obj;            // the whole room file
    std::string MoreMaterials;  // appended to BadLibraryStart
    // Compared with the error's File, plus ":" and Line when Line is above 0.
    std::string Where;          // "file:line" or "file"
    // Must appear somewhere within Problem, so it can be a part of the message rather than all of
    // it.
    std::string Says;           // a part of the problem that names it
};

// gtest prints a failing parameter with PrintTo; printing only the name keeps it from dumping the
// whole room text.
void PrintTo(const TBadCase& test, std::ostream* out) { *out << test.Name; }

TBadCase InRoom(std::string name, std::vector<std::string> lines, std::string where, std::string says)
{
    return {std::move(name), BadRoomStart + Lines(lines), "", std::move(where), std::move(says)};
}

// Materials go after the shared library and room lines after the shared room, so either file's
// line can be the one at fault.
TBadCase InLibrary(std::string name, std::vector<std::string> materials, std::vector<std::string> lines,
                   std::string where, std::string says)
{
    return {std::move(name), BadRoomStart + Lines(lines), Lines(materials), std::move(where), std::move(says)};
}

std::vector<TBadCase> BadCases()
{
    // Five points on a unit circle at z = 2, numbered 6 to 10. The face "f 6 8 10 7 9" visits
    // every second point and so draws a star that winds round twice.
    const std::string pentagram[] = {"v 0 1 2", "v -0.9511 0.309 2", "v -0.5878 -0.809 2", "v 0.5878 -0.809 2",
                                     "v 0.9511 0.309 2"};
    std::string manyFaces = BadRoomStart;
    for (int i = 0; i <= MaxRoomFaces; ++i)
        manyFaces += "f 1 2 3 4\n";
    std::string manyLamps = BadRoomStart + "f 1 2 3 4\nusemtl lamp\n";
    for (int i = 1; i <= MaxRoomLamps; ++i)
        manyLamps += "f 1 2 5\n";
    // 256 copies of corner 1: one more than the 255 a face may have, so the count is refused
    // before the repeated corners.
    std::string bigFace = BadRoomStart + "f";
    for (int i = 0; i < 256; ++i)
        bigFace += " 1";
    // Vertex numbers beyond 32 bits must be refused as named: 4294967297 is 2^32 + 1, which kept
    // to 32 bits would be 1, a vertex that exists. The 0e500 cases write zero with an exponent out
    // of range and must still be refused. Empty, OnlyALamp and NoLamp are faults of the whole
    // room, so their place is the file alone. NoLamp is written out in full, because BadRoomStart
    // already holds a lamp.
    return {
        // Faces of too few or too many corners
        InRoom("FaceOfTwoCorners", {"f 1 2"}, "rooms/bad.obj:10", "a face of 2 corners has no area"),
        InRoom("FaceOfNoCorners", {"f "}, "rooms/bad.obj:10", "a face of 0 corners has no area"),
        {"FaceOf256Corners", bigFace, "", "rooms/bad.obj:10", "a face of more than 255 corners is more than a face may have"},
        // Faces of a bad shape
        InRoom("CrossedQuad", {"f 1 2 4 3"}, "rooms/bad.obj:10", "this quad folds over itself"),
        InRoom("CornersOnALine", {"v 2 0 0", "f 1 2 6"}, "rooms/bad.obj:11",
               "the corners of this triangle lie on one line"),
        InRoom("PentagonFoldedBack", {"v 0.5 0 0", "f 1 2 6 3 4"}, "rooms/bad.obj:11",
               "this face folds back on itself at corner 2"),
        InRoom("RepeatedCorner", {"f 1 2 2 4"}, "rooms/bad.obj:10",
               "corner 2 and corner 3 of this quad are at one place"),
        InRoom("QuadAtOnePoint", {"f 1 1 1 1"}, "rooms/bad.obj:10", "all corners of this quad are at one place"),
        // Lamps of a bad shape
        InRoom("ConcaveLamp", {"usemtl lamp", "v 0.25 0.25 0", "f 1 2 6 4"}, "rooms/bad.obj:12",
               "this lamp is not convex at corner 3"),
        InRoom("BentLamp", {"usemtl lamp", "f 1 2 3 4 5"}, "rooms/bad.obj:11", "this lamp is not flat"),
        InRoom("StarLamp",
               {"usemtl lamp", pentagram[0], pentagram[1], pentagram[2], pentagram[3], pentagram[4], "f 6 8 10 7 9"},
               "rooms/bad.obj:16", "this lamp winds round more than once"),
        InRoom("LampOnALine", {"usemtl lamp", "v 2 0 0", "f 1 2 6"}, "rooms/bad.obj:12", "this lamp has no area"),
        // Vertex numbers
        InRoom("VertexBeyondTheLast", {"f 1 2 3 9"}, "rooms/bad.obj:10",
               "corner 4 of this face names a vertex that does not exist: the file has 5 vertices"),
        InRoom("VertexCountedBackTooFar", {"f -9 1 2 3"}, "rooms/bad.obj:10",
               "corner 1 of this face names a vertex that does not exist"),
        InRoom("VertexZero", {"f 0 1 2 3"}, "rooms/bad.obj:10", "corner 1 of this face, '0', is not a vertex number"),
        InRoom("VertexNotANumber", {"f 1 2 x 3"}, "rooms/bad.obj:10", "corner 3 of this face, 'x', is not a vertex number"),
        // Vertex numbers that tinyobjloader's atoi would wrap or cut short
        InRoom("VertexTwoToThe32PlusOne", {"f 1 2 3 4294967297"}, "rooms/bad.obj:10",
               "corner 4 of this face names vertex 4294967297, which does not exist: the file has 5 vertices"),
        InRoom("VertexLargestInt64", {"f 9223372036854775807 2 3 4"}, "rooms/bad.obj:10",
               "corner 1 of this face names vertex 9223372036854775807, which does not exist"),
        InRoom("VertexLargestUint64", {"f 1 2 3 18446744073709551615"}, "rooms/bad.obj:10",
               "corner 4 of this face names vertex 18446744073709551615, which does not exist"),
        InRoom("VertexBackBeyondInt", {"f -4294967297 2 3 4"}, "rooms/bad.obj:10",
               "corner 1 of this face names vertex -4294967297, which does not exist"),
        InRoom("VertexWithExponent", {"f 1 2 1e20 4"}, "rooms/bad.obj:10",
               "corner 3 of this face, '1e20', is not a vertex number"),
        InRoom("TextureNumberBeyondInt", {"f 1/4294967297 2 3 4"}, "rooms/bad.obj:10",
               "corner 1 of this face, '1/4294967297', is not a vertex number with texture and normal numbers"),
        InRoom("NormalNumberZero", {"f 1 2//0 3 4"}, "rooms/bad.obj:10",
               "corner 2 of this face, '2//0', is not a vertex number with texture and normal numbers"),
        InRoom("FourNumbersInACorner", {"f 1 2 3/1/1/1 4"}, "rooms/bad.obj:10",
               "corner 3 of this face, '3/1/1/1', is not a vertex number with texture and normal numbers"),
        // Rooms whose quads have no facing in single precision
        InRoom("QuadOf1em23", {"v 0 0 0", "v 1e-23 0 0", "v 1e-23 1e-23 0", "v 0 1e-23 0", "f 6 7 8 9"},
               "rooms/bad.obj:14", "is too small for the program's single-precision arithmetic"),
        InRoom("QuadOf1e20", {"v 0 0 0", "v 1e20 0 0", "v 1e20 1e20 0", "v 0 1e20 0", "f 6 7 8 9"},
               "rooms/bad.obj:14", "is too large for the program's single-precision arithmetic"),
        // Corners on a line, named as such
        InRoom("LampCornerOnAnEdge", {"usemtl lamp", "v 0.5 0 0", "f 1 6 2 3 4"}, "rooms/bad.obj:12",
               "corner 2 of this lamp lies on the line from corner 1 to corner 3"),
        // Lines too long, bare or out of range
        InRoom("VertexOfEightNumbers", {"v 1 2 3 4 5 6 7 8"}, "rooms/bad.obj:10", "this vertex has more than 7 numbers"),
        InRoom("BareFace", {"f"}, "rooms/bad.obj:10", "a face of 0 corners has no area"),
        InLibrary("BareNewmtl", {"newmtl", "Kd 1 1 1"}, {}, "rooms/bad.mtl:8", "newmtl names nothing"),
        InLibrary("BareMapKd", {"newmtl bare", "Kd 1 1 1", "map_Kd   "}, {}, "rooms/bad.mtl:10", "map_Kd names nothing"),
        InLibrary("KdBelowZero", {"newmtl dark", "Kd -1 0.5 0.5"}, {}, "rooms/bad.mtl:9",
                  "Kd needs three numbers from 0 to 1"),
        InLibrary("KdAboveOne", {"newmtl bright", "Kd 0.5 2 0.5"}, {}, "rooms/bad.mtl:9",
                  "Kd needs three numbers from 0 to 1"),
        // Coordinates
        InRoom("CoordinateNan", {"v nan 0 0"}, "rooms/bad.obj:10",
               "coordinate 1 of this vertex, 'nan', is not a finite number"),
        InRoom("CoordinateInf", {"v 0 -inf 0"}, "rooms/bad.obj:10",
               "coordinate 2 of this vertex, '-inf', is not a finite number"),
        InRoom("CoordinateBeyondDouble", {"v 0 0 1e999"}, "rooms/bad.obj:10", "coordinate 3 of this vertex, '1e999'"),
        InRoom("CoordinateBeyondFloat", {"v 3.5e38 0 0"}, "rooms/bad.obj:10", "'3.5e38', is not a finite number"),
        InRoom("CoordinateZeroTimesHuge", {"v 0e500 0 0"}, "rooms/bad.obj:10",
               "coordinate 1 of this vertex is not a finite number"),
        InRoom("CoordinateInHex", {"v 0x10 0 0"}, "rooms/bad.obj:10", "'0x10', is not a finite number"),
        InRoom("TwoCoordinates", {"v 1 2"}, "rooms/bad.obj:10", "this vertex has 2 coordinates: write three"),
        InRoom("ExponentOfTenDigits", {"vn 1e2147483649 0 0"}, "rooms/bad.obj:10",
               "the number '1e2147483649' is out of range"),
        // Material libraries, materials and pictures
        InRoom("MissingLibrary", {"mtllib nowhere.mtl"}, "rooms/bad.obj:10",
               "the material library 'nowhere.mtl' cannot be read (rooms/nowhere.mtl: File not found)"),
        InRoom("TwoLibrariesOnALine", {"mtllib bad.mtl more.mtl"}, "rooms/bad.obj:10",
               "this mtllib line names 2 libraries"),
        InRoom("MissingMaterial", {"usemtl nothing", "f 1 2 3 4"}, "rooms/bad.obj:10",
               "usemtl names the material 'nothing', which no material library read before this line defines"),
        InLibrary("MissingPicture", {"newmtl lost", "Kd 1 1 1", "map_Kd lost.bmp"}, {"usemtl lost", "f 1 2 3 4"},
                  "rooms/bad.mtl:10", "the picture 'lost.bmp' cannot be opened (rooms/lost.bmp: File not found)"),
        InLibrary("PictureOfAnotherKind", {"newmtl photo", "Kd 1 1 1", "map_Kd brick.gif"},
                  {"usemtl photo", "f 1 2 3 4"}, "rooms/bad.mtl:10",
                  "'brick.gif' is not a .bmp, .tga, .png, .jpg or .jpeg file"),
        InLibrary("PictureWithoutName", {"newmtl blank", "Kd 1 1 1", "map_Kd -clamp on"}, {"usemtl blank", "f 1 2 3 4"},
                  "rooms/bad.mtl:10", "map_Kd names no picture"),
        InLibrary("PictureScaled", {"newmtl tiled", "Kd 1 1 1", "map_Kd -s 2 2 1 brick.bmp"},
                  {"usemtl tiled", "f 1 2 3 4"}, "rooms/bad.mtl:10",
                  "map_Kd's options -o, -s, -t and -mm are not supported"),
        InLibrary("MaterialWithoutKd", {"newmtl shiny", "Ns 10"}, {"usemtl shiny", "f 1 2 3 4"}, "rooms/bad.mtl:8",
                  "the material 'shiny' has no Kd line"),
        InLibrary("KdNotANumber", {"newmtl odd", "Kd nan 1 1"}, {}, "rooms/bad.mtl:9", "Kd needs three numbers from 0 to 1"),
        InLibrary("KdOfOneNumber", {"newmtl grey", "Kd 0.5"}, {}, "rooms/bad.mtl:9", "Kd needs three numbers from 0 to 1"),
        InLibrary("KeZeroTimesHuge", {"newmtl hot", "Ke 0e500 1 1"}, {}, "rooms/bad.mtl:9",
                  "Ke is not three finite numbers"),
        // Not text
        InRoom("NulInRoom", {std::string("v 0 0 0\0", 8)}, "rooms/bad.obj:10",
               "this is not a text file: it holds the control byte 0x00"),
        InLibrary("ControlByteInLibrary", {"newmtl x\x01"}, {}, "rooms/bad.mtl:8",
                  "this is not a text file: it holds the control byte 0x01"),
        // Lines that have no place in a room
        InRoom("SubdivisionTag", {"t crease 2/1/0 1 2 0.5"}, "rooms/bad.obj:10", "subdivision-surface tags"),
        InRoom("SkinWeight", {"vw 1 0 0.25"}, "rooms/bad.obj:10", "skin weights"),
        // The room as a whole
        {"Empty", "", "", "rooms/bad.obj", "this room has no faces to light"},
        InRoom("OnlyALamp", {}, "rooms/bad.obj", "this room has no faces to light"),
        {"NoLamp", Lines({"mtllib bad.mtl", "v 0 0 0", "v 1 0 0", "v 1 1 0", "v 0 1 0", "usemtl paint", "f 1 2 3 4"}),
         "", "rooms/bad.obj", "this room has no lamp"},
        {"OneFaceTooMany", manyFaces, "", "rooms/bad.obj:" + std::to_string(10 + MaxRoomFaces),
         "a room holds at most " + std::to_string(MaxRoomFaces) + " faces"},
        {"OneLampTooMany", manyLamps, "", "rooms/bad.obj:" + std::to_string(11 + MaxRoomLamps),
         "a room holds at most " + std::to_string(MaxRoomLamps) + " lamps"},
        // Lines counted as the loader counts them
        {"CrossedQuadAfterCrLf", Lines({"mtllib bad.mtl", "v 0 0 0", "v 1 0 0", "v 1 1 0", "f 1 2 1 3"}, "\r\n"), "",
         "rooms/bad.obj:5", "this quad folds over itself"},
        {"CrossedQuadAfterLoneCr", Lines({"mtllib bad.mtl", "v 0 0 0", "v 1 0 0", "v 1 1 0", "f 1 2 1 3"}, "\r"), "",
         "rooms/bad.obj:5", "this quad folds over itself"},
    };
}

// The fixture has no state; its suite is instantiated twice, as Cases and TexCoords.
class RoomFileBad : public testing::TestWithParam<TBadCase> {};

TEST_P(RoomFileBad, StopsWithOneMessageNamingFileAndLine)
{
    const TBadCase& test = GetParam();
    // The library is the shared start plus the case's materials. brick.bmp is present with no
    // bytes, so only cases that name another picture fail on a picture.
    TRoomFileAccess files =
        MemoryFileAccess({{"rooms/bad.mtl", BadLibraryStart + test.MoreMaterials}, {"rooms/brick.bmp", ""}});
    // FAIL returns from the test at once, so a file that reads produces one failure and no further
    // checks.
    try {
        ParseRoom(test.Obj, "rooms/bad.obj", files);
        FAIL() << "read without error";
    } catch (const ERoomFileError& error) {
        // A Line of 0 or less means the fault belongs to the whole file, and the place is then the
        // bare file name.
        std::string where = error.File + (error.Line > 0 ? ":" + std::to_string(error.Line) : "");
        EXPECT_EQ(where, test.Where) << error.what();
        // what() must be exactly the place, ": " and the problem, so that the one message names
        // file and line the same way everywhere.
        EXPECT_EQ(std::string(error.what()), where + ": " + error.Problem);
        EXPECT_NE(error.Problem.find(test.Says), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RoomFileBad, testing::ValuesIn(BadCases()),
                         [](const testing::TestParamInfo<TBadCase>& info) { return info.param.Name; });

// Other viewers show a picture without Kd as it is: so does the room.
TEST(RoomFile, PictureWithoutKdShowsAsItIs)
{
    // "bare" has map_Kd and no Kd, and it follows paint, whose Kd is 0.5.
    TRoomFileAccess files = MemoryFileAccess(
        {{"rooms/bad.mtl", BadLibraryStart + "newmtl bare\nmap_Kd brick.bmp\n"}, {"rooms/brick.bmp", ""}});
    // paint (0.5) comes first: tinyobjloader would hand its Kd on.
    TRoomPlan plan = ParseRoom(BadRoomStart + "f 1 2 3 4\nusemtl bare\nf 1 2 3 4\n", "rooms/bad.obj", files);
    ASSERT_EQ(plan.SurfaceLoads.size(), 2u);
    // Without a Kd the picture is tinted 1 1 1, not with the 0.5 of the material before it.
    ExpectSource(plan.SurfaceLoads[1], 1, "rooms/brick.bmp", false, {1, 1, 1});
}

// The bad-file table holds a valid room before each case's lines.
TEST(RoomFile, BadRoomStartWithAQuadReads)
{
    TRoomFileAccess files = MemoryFileAccess({{"rooms/bad.mtl", BadLibraryStart}, {"rooms/brick.bmp", ""}});
    TRoomPlan plan = ParseRoom(BadRoomStart + "f 1 2 3 4\nusemtl picture\nf 1 2 3 4\n", "rooms/bad.obj", files);
    EXPECT_EQ(plan.Faces.size(), 2u);
    EXPECT_EQ(plan.Lamps.size(), 1u);
}

// The lamps' limit the README states, counted here rather than taken from
// the constant the reader uses: 4,096 lamps read, one more is refused.
TEST(RoomFile, HoldsAtMost4096Lamps)
{
    TRoomFileAccess files = MemoryFileAccess({{"rooms/bad.mtl", BadLibraryStart}, {"rooms/brick.bmp", ""}});
    auto room = [](int quads, int lamps) {
        std::string text = BadRoomStart;  // one lamp already
        for (int i = 0; i < quads; ++i)
            text += "f 1 2 3 4\n";
        text += "usemtl lamp\n";
        for (int i = 1; i < lamps; ++i)
            text += "f 1 2 5\n";
        return text;
    };
    // 4096 quads and 4096 lamps read together, so neither limit is lowered by the other kind of
    // face.
    const TRoomPlan full = ParseRoom(room(4096, 4096), "rooms/bad.obj", files);
    EXPECT_EQ(full.Faces.size(), 4096u);
    EXPECT_EQ(full.Lamps.size(), 4096u);
    // Returns the refusal's Problem, or "read" when parsing succeeds, so one EXPECT covers both
    // outcomes.
    const auto refusal = [&](int quads, int lamps) {
        try {
            ParseRoom(room(quads, lamps), "rooms/bad.obj", files);
        } catch (const ERoomFileError& error) {
            return error.Problem;
        }
        return std::string("read");
    };
    // More quads than the README's 4,096 lamps are fine: faces have a limit
    // of their own (OneFaceTooMany).
    EXPECT_EQ(refusal(4097, 1), "read");
    // refusal runs again for the failure message, so a failing run parses the 4097-lamp room
    // twice.
    EXPECT_NE(refusal(1, 4097).find("a room holds at most 4096 lamps"), std::string::npos) << refusal(1, 4097);
}

// ---------------------------------------------------------------------------
// Faces of any kind: what each becomes in the plan

TRoomPlan ReadBadRoom(const std::string& obj, const std::string& moreMaterials = "")
{
    // Reads with the shared library, plus any materials given, and an empty brick.bmp, under the
    // name rooms/bad.obj.
    return ParseRoom(obj, "rooms/bad.obj",
                     MemoryFileAccess({{"rooms/bad.mtl", BadLibraryStart + moreMaterials}, {"rooms/brick.bmp", ""}}));
}

// A face or lamp case: the lines after the shared start, and the faces the plan should hold in
// order.
struct TFaceCase {
    std::string Name;
    // Each case puts its face on its last line; any new vertex before it becomes vertex 6.
    std::vector<std::string> Lines;  // after BadRoomStart: vertices 1 to 5 exist, the material is paint
    // The plan's faces, each as its corners' vertex numbers (of the file):
    // 4 numbers a quad, 3 a triangle.
    std::vector<std::vector<int>> Faces;
};

void PrintTo(const TFaceCase& test, std::ostream* out) { *out << test.Name; }

class RoomFileFaces : public testing::TestWithParam<TFaceCase> {};

// The vertices are parsed again independently from the same text, so expectations can be written
// as file vertex numbers and compared exactly with the plan's corners.
TEST_P(RoomFileFaces, BecomeQuadsOrTrianglesOfTheirCorners)
{
    const TFaceCase& test = GetParam();
    TRoomPlan plan = ReadBadRoom(BadRoomStart + Lines(test.Lines));
    std::vector<TVector3> vertices;
    std::istringstream text(BadRoomStart + Lines(test.Lines));
    for (std::string line; std::getline(text, line);)
        if (line.rfind("v ", 0) == 0) {
            TVector3 v;
            std::sscanf(line.c_str(), "v %f %f %f", &v.x, &v.y, &v.z);
            vertices.push_back(v);
        }
    // A face split into triangles adds faces to the plan, so the count shows whether the reader
    // split it.
    ASSERT_EQ(plan.Faces.size(), test.Faces.size());
    for (size_t f = 0; f < test.Faces.size(); ++f) {
        const TFacePlan& face = plan.Faces[f];
        EXPECT_EQ(face.CornerCount, int(test.Faces[f].size())) << "face " << f;
        // Every face of a case comes from its last line, 10 + size - 1; a split face's triangles
        // all keep the line of the face they came from.
        EXPECT_EQ(face.Line, 10 + int(test.Lines.size()) - 1) << "face " << f;
        // A triangle's fourth stored corner is not checked, since only test.Faces[f].size()
        // corners are compared.
        for (size_t k = 0; k < test.Faces[f].size(); ++k)
            ExpectCorner(face.Corners[k], vertices[size_t(test.Faces[f][k] - 1)],
                         "face " + std::to_string(f) + " corner " + std::to_string(k));
    }
}

// Vertices 1 to 5: (0,0,0) (1,0,0) (1,1,0) (0,1,0) (0,0,1).
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomFileFaces,
    testing::Values(TFaceCase{"FlatQuad", {"f 1 2 3 4"}, {{1, 2, 3, 4}}},
                    TFaceCase{"TriangleWithoutKe", {"f 1 2 3"}, {{1, 2, 3}}},
                    TFaceCase{"PentagonWithoutKe", {"v 0.5 -1 0", "f 1 6 2 3 4"}, {{1, 6, 2}, {1, 2, 3}, {1, 3, 4}}},
                    TFaceCase{"BentQuad", {"v 1 1 0.5", "f 1 2 6 4"}, {{1, 2, 6}, {1, 6, 4}}},
                    // A dent at corner 3 (0.25, 0.25): cut at the ear of corner 2.
                    TFaceCase{"ConcaveQuad", {"v 0.25 0.25 0", "f 1 2 6 4"}, {{1, 2, 6}, {1, 6, 4}}},
                    // A corner on the line between its neighbours stays one.
                    TFaceCase{"FirstThreeCornersInLine", {"v 2 0 0", "f 1 2 6 4"}, {{2, 6, 4}, {1, 2, 4}}},
                    TFaceCase{"QuadCornerOnAnEdge", {"v 1 2 0", "f 1 2 3 6"}, {{1, 2, 3}, {1, 3, 6}}}),
    [](const testing::TestParamInfo<TFaceCase>& info) { return info.param.Name; });

// Texture coordinates place the picture and make it repeat; faces of one
// material with and without them get slots of their own.
TEST(RoomFile, TextureCoordinatesPlaceTheRepeatingPicture)
{
    TRoomPlan plan = ReadBadRoom(BadRoomStart + Lines({
                                                    /* 10 */ "vt 0 0",
                                                    /* 11 */ "vt 6 0",
                                                    /* 12 */ "vt 6 2.5",
                                                    /* 13 */ "vt -1 2.5",
                                                    /* 14 */ "usemtl picture",
                                                    /* 15 */ "f 1/1 2/2 3/3 4/4",
                                                    /* 16 */ "f 1 2 3 4",
                                                    /* 17 */ "f 1/-4 2/-3 3/-2",
                                                    /* 18 */ "v 0.5 0.5 0.5",
                                                    /* 19 */ "f 1/1/1 2/2/1 6/3/1 4/4/1",
                                                }));
    // Quad, plain quad, triangle, and the bent quad's two triangles: five faces.
    ASSERT_EQ(plan.Faces.size(), 5u);
    const TFacePlan& quad = plan.Faces[0];
    EXPECT_EQ(quad.CornerCount, 4);
    EXPECT_EQ(quad.SurfaceCoords, (std::array<TTexCoord, 4>{{{0, 0}, {6, 0}, {6, 2.5f}, {-1, 2.5f}}}));
    const TFacePlan& plain = plan.Faces[1];
    // A quad with no texture coordinates gets the fixed QuadCornerCoords.
    EXPECT_EQ(plain.SurfaceCoords, QuadCornerCoords);
    // Same material, different slot: with coordinates the picture repeats, and without them it is
    // placed once, so the two cannot share a source.
    EXPECT_NE(plain.Surface, quad.Surface);
    const TFacePlan& triangle = plan.Faces[2];
    EXPECT_EQ(triangle.CornerCount, 3);
    // Like the quad, the triangle has texture coordinates, so it shares the repeating slot.
    EXPECT_EQ(triangle.Surface, quad.Surface);
    EXPECT_EQ((std::array<TTexCoord, 3>{triangle.SurfaceCoords[0], triangle.SurfaceCoords[1], triangle.SurfaceCoords[2]}),
              (std::array<TTexCoord, 3>{{{0, 0}, {6, 0}, {6, 2.5f}}}));
    // A bent quad's triangles keep their corners' coordinates.
    EXPECT_EQ(plan.Faces[3].SurfaceCoords[2], (TTexCoord{6, 2.5f}));
    // The bent quad "1 2 6 4" splits into triangles 1 2 6 and 1 6 4, so their third corners take
    // texture coordinates 3 (6, 2.5) and 4 (-1, 2.5).
    EXPECT_EQ(plan.Faces[4].SurfaceCoords[2], (TTexCoord{-1, 2.5f}));
    ASSERT_EQ(plan.SurfaceLoads.size(), 2u);  // the picture repeating and once; paint has no face
    const TSurfaceSource& repeating = plan.SurfaceLoads[size_t(quad.Surface)].Source;
    const TSurfaceSource& once = plan.SurfaceLoads[size_t(plain.Surface)].Source;
    EXPECT_TRUE(repeating.Repeat);
    EXPECT_FALSE(once.Repeat);
    EXPECT_EQ(repeating.File, "rooms/brick.bmp");
    EXPECT_EQ(once.File, "rooms/brick.bmp");
}

// A triangle without texture coordinates has its picture over its box in
// its plane, s along its first edge.
TEST(RoomFile, TriangleWithoutTextureCoordinatesSpansItsBox)
{
    // Corners (0,0,0), (2,0,0) and (0,1,0). The first edge is 2 long and runs along x, so it spans
    // s from 0 to 1; the third corner lies at t = 1 across the box.
    TRoomPlan plan = ReadBadRoom(BadRoomStart + Lines({"v 2 0 0", "f 1 6 4"}));
    ASSERT_EQ(plan.Faces.size(), 1u);
    EXPECT_EQ(plan.Faces[0].CornerCount, 3);
    EXPECT_EQ(plan.Faces[0].SurfaceCoords[0], (TTexCoord{0, 0}));
    EXPECT_EQ(plan.Faces[0].SurfaceCoords[1], (TTexCoord{1, 0}));
    EXPECT_EQ(plan.Faces[0].SurfaceCoords[2], (TTexCoord{0, 1}));
    // With coordinates made up from the box, the picture is placed once, so the source does not
    // repeat.
    EXPECT_FALSE(plan.SurfaceLoads[size_t(plan.Faces[0].Surface)].Source.Repeat);
}

// Lamps keep the hue of an emission brighter than 1.
TEST(RoomFile, BrightLampKeepsItsHue)
{
    // "warm" has Ke only, on a triangle, so it is the plan's second lamp after the start's
    // triangle.
    TRoomPlan plan = ReadBadRoom(BadRoomStart + Lines({"f 1 2 3 4", "usemtl warm", "f 1 2 5"}),
                                 "newmtl warm\nKe 17 12 4\n");
    ASSERT_EQ(plan.Lamps.size(), 2u);
    // 17 12 4 divided by its largest channel, 17, gives 1, 12/17 and 4/17.
    ExpectCorner(plan.Lamps[1].Colour, {1, float(12.0 / 17), float(4.0 / 17)}, "Ke 17 12 4");
}

// The bad texture coordinates of a room file, each with its line.
INSTANTIATE_TEST_SUITE_P(
    TexCoords, RoomFileBad,
    testing::Values(
        InRoom("TexCoordBeyondTheLast", {"vt 0 0", "f 1/1 2/1 3/2 4/1"}, "rooms/bad.obj:11",
               "corner 3 of this face names a texture coordinate that does not exist: the file has 1 texture"),
        InRoom("TexCoordCountedBackTooFar", {"vt 0 0", "f 1/-2 2/1 3/1 4/1"}, "rooms/bad.obj:11",
               "corner 1 of this face names a texture coordinate that does not exist"),
        InRoom("SomeCornersWithout", {"vt 0 0", "f 1/1 2/1 3 4/1"}, "rooms/bad.obj:11",
               "corner 3 of this face names no texture coordinate while others do"),
        InRoom("TexCoordNotANumber", {"vt 0 nan"}, "rooms/bad.obj:10",
               "number 2 of this texture coordinate, 'nan', is not a finite number"),
        InRoom("TexCoordZeroTimesHuge", {"vt 0e500 1", "f 1/1 2/1 3/1 4/1"}, "rooms/bad.obj:10",
               "number 1 of this texture coordinate is not a finite number"),
        InRoom("TexCoordOfNoNumber", {"vt"}, "rooms/bad.obj:10", "this texture coordinate has no numbers"),
        InRoom("TexCoordOfFourNumbers", {"vt 1 2 3 4"}, "rooms/bad.obj:10",
               "this texture coordinate has more than 3 numbers"),
        // A Ke of no light on a material that has no Kd either: the Ke line
        // is what is wrong.
        InLibrary("KeOfNoLightWithoutKd", {"newmtl dark", "Ke -1 -1 -1"}, {"usemtl dark", "f 1 2 3 4"},
                  "rooms/bad.mtl:9",
                  "Ke -1 -1 -1 gives no light (a lamp needs a channel above 0), and the material 'dark' has no Kd "
                  "line")),
    [](const testing::TestParamInfo<TBadCase>& info) { return info.param.Name; });

// A library and a picture named under several spellings are each read once.
TEST(RoomFile, FilesUnderManySpellingsAreReadOnce)
{
    // The two wrappers below each hold a copy of the counter's shared pointer, so both count into
    // one map that the test reads afterwards.
    auto reads = std::make_shared<std::map<std::string, int>>();
    // Both spellings are keys, so a reader that did not reduce them to one path would find each
    // and read it again, and the counts would show it. The "./" library lacks "more", so reading
    // that copy instead would also fail on "usemtl more".
    TRoomFileAccess memory = MemoryFileAccess(
        {{"rooms/bad.mtl", BadLibraryStart + "newmtl more\nKd 0.5 0.5 0.5\nmap_Kd ./brick.bmp\n"},
         {"rooms/./bad.mtl", BadLibraryStart},
         {"rooms/brick.bmp", ""},
         {"rooms/./brick.bmp", ""}});
    // A copy of the memory access with its reading and existence checks wrapped; both add to the
    // count, keyed by the path asked for.
    TRoomFileAccess counted = memory;
    counted.ReadText = [memory, reads](const std::string& path) {
        ++(*reads)[path];
        return memory.ReadText(path);
    };
    counted.CheckReadable = [memory, reads](const std::string& path) {
        ++(*reads)[path];
        memory.CheckReadable(path);
    };
    // Three mtllib lines name one library, and BadRoomStart's own mtllib line is dropped.
    // "picture" names brick.bmp, and "more" names ./brick.bmp.
    const std::string obj = "mtllib bad.mtl\nmtllib ./bad.mtl\nmtllib ././bad.mtl\n" +
                            BadRoomStart.substr(BadRoomStart.find('\n') + 1) +
                            "usemtl picture\nf 1 2 3 4\nusemtl more\nf 1 2 3 4\n";
    TRoomPlan plan = ParseRoom(obj, "rooms/bad.obj", counted);
    // Each file is asked for once, under its reduced path.
    EXPECT_EQ(*reads, (std::map<std::string, int>{{"rooms/bad.mtl", 1}, {"rooms/brick.bmp", 1}}));
    // Two slots, not one: the picture has Kd 1 1 1 and "more" has 0.5, and a different colour is a
    // different source.
    ASSERT_EQ(plan.SurfaceLoads.size(), 2u);
    EXPECT_EQ(plan.SurfaceLoads[1].Source.File, "rooms/brick.bmp");
}

// The Cornell box as archives give it: its left wall is about 0.01 units
// off flat, and reads as two triangles; every other face stays a quad; the
// light's Ke 17 12 4 keeps its warm hue.
TEST(RoomFile, CornellBoxAsArchivesGiveItReads)
{
    TRoomPlan plan = ReadRoomFile(std::string(RADIOSITY_SOURCE_DIR) + "/tests/rooms/cornell_box.obj");
    // Each face with CornerCount 4 counts as a quad and any other as a triangle; lamps are counted
    // apart.
    int quads = 0, triangles = 0;
    for (const TFacePlan& face : plan.Faces)
        (face.CornerCount == 4 ? quads : triangles) += 1;
    // Of 16 faces, the uneven left wall splits into two triangles and the other 14 stay quads.
    EXPECT_EQ(triangles, 2);
    EXPECT_EQ(quads, 14);
    ASSERT_EQ(plan.Lamps.size(), 1u);
    ExpectCorner(plan.Lamps[0].Colour, {1, float(12.0 / 17), float(4.0 / 17)}, "the light");
    // The left wall's triangles are the faces of its line.
    std::vector<int> split;
    // The triangles' lines show that both come from one face line.
    for (const TFacePlan& face : plan.Faces)
        if (face.CornerCount == 3)
            split.push_back(face.Line);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], split[1]);
}

// ---------------------------------------------------------------------------
// Files on disk

TEST(RoomFile, MissingRoomFileSaysSo)
{
    TempFolder folder;
    try {
        ReadRoomFile(folder.File("none.obj"));
        FAIL() << "read without error";
    } catch (const ERoomFileError& error) {
        EXPECT_EQ(error.File, folder.File("none.obj"));
        // A Line of 0 places the fault on the room file as a whole.
        EXPECT_EQ(error.Line, 0);
        // The problem text carries the access failure's own words, "File not found".
        EXPECT_EQ(error.Problem, "cannot read the room file: File not found");
    }
}

TEST(RoomFile, ReadsLibraryAndPictureBesideTheRoomOnDisk)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.File("mtl"));
    std::filesystem::create_directory(folder.File("mtl/pics"));
    std::string room = Lines(SmallRoomLines), library = Lines(SmallLibraryLines);
    WriteFileBytes(folder.File("small.obj"), std::vector<uint8_t>(room.begin(), room.end()));
    WriteFileBytes(folder.File("mtl/looks.mtl"), std::vector<uint8_t>(library.begin(), library.end()));
    // The picture holds just the bytes "BM"; the plan records its path without decoding it.
    WriteFileBytes(folder.File("mtl/pics/brick.bmp"), {'B', 'M'});

    TRoomPlan plan = ReadRoomFile(folder.File("small.obj"));
    ASSERT_EQ(plan.SurfaceLoads.size(), 5u);
    // On disk the picture path is built from the room's folder, then mtl, then the map_Kd path:
    // looks.mtl's folder joined with pics/brick.bmp.
    EXPECT_EQ(plan.SurfaceLoads[2].Source.File, folder.File("mtl/pics/brick.bmp"));

    std::filesystem::remove(folder.File("mtl/pics/brick.bmp"));
    try {
        ReadRoomFile(folder.File("small.obj"));
        FAIL() << "read without its picture";
    } catch (const ERoomFileError& error) {
        EXPECT_EQ(error.File, folder.File("mtl/looks.mtl"));
        EXPECT_EQ(error.Line, 7);
    }
}

// On disk a file is known by its device and inode: a link, or a path
// through another folder, names the same library and picture, which the
// room reads once and shows in one surface slot.
TEST(RoomFile, LinksAndOtherSpellingsOnDiskAreOneFile)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.File("pics"));
    // "linked" names the picture through a symbolic link, and "roundabout" through pics/.. and
    // back. Both have Kd 1 1 1, the same as "picture".
    const std::string library = BadLibraryStart + "newmtl linked\nKd 1 1 1\nmap_Kd alias.bmp\n" +
                                "newmtl roundabout\nKd 1 1 1\nmap_Kd pics/../brick.bmp\n";
    WriteFileBytes(folder.File("bad.mtl"), std::vector<uint8_t>(library.begin(), library.end()));
    // link.mtl is a symbolic link to bad.mtl, so the second mtllib names the same library under
    // another name.
    std::filesystem::create_symlink("bad.mtl", folder.File("link.mtl"));
    WriteFileBytes(folder.File("brick.bmp"), {'B', 'M'});
    std::filesystem::create_symlink("brick.bmp", folder.File("alias.bmp"));
    // BadRoomStart's mtllib line is dropped and replaced by the two spellings; three quads follow,
    // one for each way of naming brick.bmp.
    const std::string room = "mtllib bad.mtl\nmtllib link.mtl\n" + BadRoomStart.substr(BadRoomStart.find('\n') + 1) +
                             "usemtl picture\nf 1 2 3 4\nusemtl linked\nf 1 2 3 4\nusemtl roundabout\nf 1 2 3 4\n";
    WriteFileBytes(folder.File("bad.obj"), std::vector<uint8_t>(room.begin(), room.end()));
    TRoomPlan plan = ReadRoomFile(folder.File("bad.obj"));
    ASSERT_EQ(plan.Faces.size(), 3u);
    // All three name one file and one colour, so they share the first quad's slot.
    EXPECT_EQ(plan.Faces[1].Surface, plan.Faces[0].Surface);
    EXPECT_EQ(plan.Faces[2].Surface, plan.Faces[0].Surface);
    ASSERT_EQ(plan.SurfaceLoads.size(), 1u);
    // The path kept is the first spelling met, from "picture".
    EXPECT_EQ(plan.SurfaceLoads[0].Source.File, folder.File("brick.bmp"));
}

// A library or picture that is not a regular file is refused at once with
// its line: a FIFO would hold the reading up until a writer came.
struct TNotAFileCase {
    // The gtest case name.
    std::string Name;
    // Removed after the valid files are written, then recreated as the special file.
    std::string File;   // bad.mtl or brick.bmp, made a FIFO or a folder
    // The FIFO has no writer, so an open that waited for one would never return.
    bool Fifo;          // else a folder
    // A library fault falls on the room's mtllib line, and a picture fault on the library's map_Kd
    // line.
    std::string Where;  // the room file's or the library's line
    // Must follow the special file's path and ": " within Problem.
    std::string Says;
};

void PrintTo(const TNotAFileCase& test, std::ostream* out) { *out << test.Name; }

class RoomFileNotAFile : public testing::TestWithParam<TNotAFileCase> {};

// Writes the text's bytes unchanged, with no line-end conversion.
void WriteText(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST_P(RoomFileNotAFile, IsRefusedAtOnceWithItsLine)
{
    const TNotAFileCase& test = GetParam();
    TempFolder folder;
    // The room uses "picture", so brick.bmp is needed as well as the library.
    WriteText(folder.File("bad.obj"), BadRoomStart + "f 1 2 3 4\nusemtl picture\nf 1 2 3 4\n");
    WriteText(folder.File("bad.mtl"), BadLibraryStart);
    WriteText(folder.File("brick.bmp"), "BM");
    std::filesystem::remove(folder.File(test.File));
    // Held only for the FIFO cases, so it stays null when a folder takes the file's place.
    std::unique_ptr<TUnwrittenFifo> fifo;
    if (test.Fifo)
        fifo = std::make_unique<TUnwrittenFifo>(folder.File(test.File));
    else
        std::filesystem::create_directory(folder.File(test.File));
    try {
        ReadRoomFile(folder.File("bad.obj"));
        ADD_FAILURE() << "read without error";
    } catch (const ERoomFileError& error) {
        // Line is always above 0 here, so the place is compared with ":" and the line included.
        EXPECT_EQ(error.File + ":" + std::to_string(error.Line), folder.File(test.Where));
        EXPECT_NE(error.Problem.find(folder.File(test.File) + ": " + test.Says), std::string::npos) << error.what();
    }
    if (fifo) {
        // Asked only in the FIFO cases: the file's type should have been refused before any open
        // waited on it.
        EXPECT_FALSE(fifo->ReleasedAReader()) << "the reader waited on the FIFO";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomFileNotAFile,
    testing::Values(TNotAFileCase{"LibraryIsAFifo", "bad.mtl", true, "bad.obj:1", "Not a regular file (a FIFO)"},
                    TNotAFileCase{"PictureIsAFifo", "brick.bmp", true, "bad.mtl:7", "Not a regular file (a FIFO)"},
                    TNotAFileCase{"LibraryIsAFolder", "bad.mtl", false, "bad.obj:1", "I/O error 21 (Is a directory)"},
                    TNotAFileCase{"PictureIsAFolder", "brick.bmp", false, "bad.mtl:7",
                                  "I/O error 21 (Is a directory)"}),
    [](const testing::TestParamInfo<TNotAFileCase>& info) { return info.param.Name; });

// The room file itself may come through a pipe, as a shell's process
// substitution gives it: it is read to its end.
TEST(RoomFile, RoomThroughAPipeReads)
{
    TempFolder folder;
    WriteText(folder.File("bad.mtl"), BadLibraryStart);
    // The library is named by its full path: the room's path is under /proc/self/fd, and a
    // relative name would be looked for there.
    const std::string room = "mtllib " + folder.File("bad.mtl") + "\n" + BadRoomStart.substr(BadRoomStart.find('\n') + 1) +
                             "f 1 2 3 4\n";
    // ends[0] is the read end, handed to the reader; ends[1] is the write end, used by the writer
    // thread.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The writer runs on its own thread because the text is larger than a pipe holds: written on
    // this thread it would block before the reading began.
    std::thread writer([&] {
        // A reader that stops early makes a write fail (EPIPE), not end the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // More than a pipe holds at once, so that the reading must wait for the rest.
        std::string text = room + std::string(200000, '#') + "\n";
        // write may take part of the text, so the loop goes on from where the last call stopped.
        for (size_t done = 0; done < text.size();) {
            ssize_t n = ::write(ends[1], text.data() + done, text.size() - done);
            // A failed write, for instance after the read end is closed, ends the writing instead
            // of retrying.
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::close(ends[1]);
    });
    // Default-built, so if reading throws the counts below are 0 and fail as well.
    TRoomPlan plan;
    try {
        // The pipe's read end is reached by path through /proc/self/fd, as a process substitution
        // would give it.
        plan = ReadRoomFile("/proc/self/fd/" + std::to_string(ends[0]));
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    ::close(ends[0]);
    writer.join();
    EXPECT_EQ(plan.Faces.size(), 1u);
    EXPECT_EQ(plan.Lamps.size(), 1u);
}

// ---------------------------------------------------------------------------
// The example rooms

std::string RoomsFolder() { return std::string(RADIOSITY_SOURCE_DIR) + "/rooms"; }

// The program's built-in room, corner for corner.
const TVector3 BoxQuads[16][4] = {
    {{-20, -20, 20}, {20, -20, 20}, {20, -20, -20}, {-20, -20, -20}},
    {{-20, 20, 20}, {-20, 20, -20}, {20, 20, -20}, {20, 20, 20}},
    {{-20, -20, 20}, {-20, -20, -20}, {-20, 20, -20}, {-20, 20, 20}},
    {{20, -20, -20}, {20, -20, 20}, {20, 20, 20}, {20, 20, -20}},
    {{-20, -20, 20}, {-20, 20, 20}, {20, 20, 20}, {20, -20, 20}},
    {{-20, -20, -20}, {20, -20, -20}, {20, 20, -20}, {-20, 20, -20}},
    {{-8.75f, 2.75f, 1.75f}, {1, 2.75f, -3}, {-4.25f, 2.75f, -14.25f}, {-14.25f, 2.75f, -9.75f}},
    {{-8.75f, -20, 1.75f}, {-8.75f, 2.75f, 1.75f}, {-14.25f, 2.75f, -9.75f}, {-14.25f, -20, -9.75f}},
    {{-4.25f, -20, -14.25f}, {-4.25f, 2.75f, -14.25f}, {1, 2.75f, -3}, {1, -20, -3}},
    {{-8.75f, -20, 1.75f}, {1, -20, -3}, {1, 2.75f, -3}, {-8.75f, 2.75f, 1.75f}},
    {{-14.25f, -20, -9.75f}, {-14.25f, 2.75f, -9.75f}, {-4.25f, 2.75f, -14.25f}, {-4.25f, -20, -14.25f}},
    {{2, -7, 8.75f}, {13, -7, 11.25f}, {15.5f, -7, 1}, {5, -7, -1.5f}},
    {{2, -20, 8.75f}, {2, -7, 8.75f}, {5, -7, -1.5f}, {5, -20, -1.5f}},
    {{15.5f, -20, 1}, {15.5f, -7, 1}, {13, -7, 11.25f}, {13, -20, 11.25f}},
    {{2, -20, 8.75f}, {13, -20, 11.25f}, {13, -7, 11.25f}, {2, -7, 8.75f}},
    {{5, -20, -1.5f}, {5, -7, -1.5f}, {15.5f, -7, 1}, {15.5f, -20, 1}},
};

TEST(RoomFile, BoxIsTheBuiltInRoom)
{
    // The box file must hold the built-in room's 16 quads in the built-in order.
    TRoomPlan plan = ReadRoomFile(RoomsFolder() + "/box.obj");
    ASSERT_EQ(plan.Faces.size(), 16u);
    for (int q = 0; q < 16; ++q)
        ExpectCorners(plan.Faces[q].Corners, BoxQuads[q], "quad " + std::to_string(q));

    // Slot 0 white (first used by the floor), 1 green (wall x = -20), 2 red.
    for (int q = 0; q < 16; ++q)
        EXPECT_EQ(plan.Faces[q].Surface, q == 2 ? 1 : q == 3 ? 2 : 0) << "quad " << q;
    ASSERT_EQ(plan.SurfaceLoads.size(), 3u);
    EXPECT_EQ(plan.SurfaceSlots, 3);
    // The box's pictures come from ../assets beside rooms, not from the scene folder. Paths keep
    // the ".." as written, and Kd is 1 1 1.
    ExpectSource(plan.SurfaceLoads[0], 0, RoomsFolder() + "/../assets/white.bmp", false, {1, 1, 1});
    ExpectSource(plan.SurfaceLoads[1], 1, RoomsFolder() + "/../assets/green.bmp", false, {1, 1, 1});
    ExpectSource(plan.SurfaceLoads[2], 2, RoomsFolder() + "/../assets/red.bmp", false, {1, 1, 1});

    ASSERT_EQ(plan.Lamps.size(), 1u);
    // A 10 x 10 square at y = 19, one unit below the ceiling at y = 20.
    const TVector3 lamp[] = {{-5, 19, -5}, {5, 19, -5}, {5, 19, 5}, {-5, 19, 5}};
    ExpectCorners(plan.Lamps[0].Corners, lamp, "lamp");
    ExpectCorner(plan.Lamps[0].Colour, {1, 1, 1}, "lamp colour");
}

std::vector<std::string> ExampleRooms()
{
    // Only .obj files in rooms/ count; their library files are not rooms.
    std::vector<std::string> rooms;
    for (const auto& entry : std::filesystem::directory_iterator(RoomsFolder()))
        if (entry.path().extension() == ".obj")
            rooms.push_back(entry.path().filename().string());
    // Sorted, because directory_iterator gives no fixed order and the instantiated test names
    // should stay stable.
    std::sort(rooms.begin(), rooms.end());
    return rooms;
}

TVector3 Minus(TVector3 a, TVector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

class ExampleRoom : public testing::TestWithParam<std::string> {};

// Each quad, seen from a little in front of it, lies inside the room's
// bounds: walls, floor and ceiling face in, not out.
TEST_P(ExampleRoom, ReadsWithEveryQuadFacingIntoTheRoom)
{
    TRoomPlan plan = ReadRoomFile(RoomsFolder() + "/" + GetParam());
    ASSERT_FALSE(plan.Faces.empty());
    ASSERT_FALSE(plan.Lamps.empty());
    // Start the bounds inside out, so the first corner sets both.
    TVector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const TFacePlan& quad : plan.Faces)
        for (const TVector3& c : quad.Corners) {
            lo = VectorMin(lo, c);
            hi = VectorMax(hi, c);
        }
    // A thousandth of the room's largest extent: 0.04 for the box, whose sides span 40.
    float step = 1e-3f * std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    for (size_t q = 0; q < plan.Faces.size(); ++q) {
        const auto& c = plan.Faces[q].Corners;
        // The face's facing comes from its first three corners.
        TVector3 normal = PlaneNormal(c[0], c[1], c[2]);
        // The midpoint of the diagonal from corner 0 to corner 2, pushed `step` along the normal.
        // For the box's floor at y = -20, facing up, that is y = -19.96.
        TVector3 front{(c[0].x + c[2].x) / 2 + step * normal.x, (c[0].y + c[2].y) / 2 + step * normal.y,
                       (c[0].z + c[2].z) / 2 + step * normal.z};
        TVector3 below = Minus(front, lo), above = Minus(hi, front);
        // Strictly inside: a wall on the bounding box that faced outward would put the point
        // beyond lo or hi on that axis, making one difference 0 or less.
        EXPECT_TRUE(std::min({below.x, below.y, below.z, above.x, above.y, above.z}) > 0)
            << "quad " << q << " (line " << plan.Faces[q].Line << ") faces out of the room";
    }
}

// Named by the file name up to its first ".", so box.obj runs as
// Rooms/ExampleRoom.ReadsWithEveryQuadFacingIntoTheRoom/box.
INSTANTIATE_TEST_SUITE_P(Rooms, ExampleRoom, testing::ValuesIn(ExampleRooms()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

TEST(RoomFile, ExampleRoomsIncludeTheBox)
{
    // The rooms are listed when the program starts, so an empty folder would instantiate no
    // ExampleRoom cases; requiring box.obj keeps that from passing unseen.
    std::vector<std::string> rooms = ExampleRooms();
    EXPECT_NE(std::find(rooms.begin(), rooms.end(), "box.obj"), rooms.end());
}

}  // namespace
