// What the program says of an error: the command line's line and the
// error box's words from one place, control characters written out.
#include "app/commands/command_errors.h"

#include "platform/file.h"
#include "scene/room.h"
#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

namespace {

// One expected report: the error as an exception_ptr, as a catch would capture it, and the text
// ReportFailure must print after "radiosity: ".
struct TextCase {
    const char* Name;
    std::exception_ptr Error;
    std::string Line;  // after "radiosity: "
};

// Lets gtest name a failing case by its Name instead of dumping the exception pointer's bytes.
void PrintTo(const TextCase& test, std::ostream* out) { *out << test.Name; }

class ErrorTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTest, IsOneLineNamingTheFile)
{
    std::ostringstream err;
    // ReportFailure returns the process status, 1 for every case here, even for the int 42 that is
    // no exception type.
    EXPECT_EQ(ReportFailure(err, GetParam().Error), 1);
    // Exactly one line. In NewlineInAName a raw newline in the file name would start a second line
    // that begins with the prefix, so it is written out as the two characters backslash and n.
    EXPECT_EQ(err.str(), "radiosity: " + GetParam().Line + "\n");
}

// Each case's Name becomes the test's suffix, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorTextTest,
    testing::Values(
        TextCase{"FileError", std::make_exception_ptr(EInOutError("File not found", "out/light3.bmp", 2)),
                 "out/light3.bmp: File not found"},
        TextCase{"OutOfMemory", std::make_exception_ptr(std::bad_alloc()), "out of memory"},
        TextCase{"RoomFilePicture",
                 std::make_exception_ptr(ERefusedPicture("tiles.tga", "room.mtl:5", "not a picture this program reads")),
                 "room.mtl:5: the picture tiles.tga is not a picture this program reads"},
        TextCase{"NewlineInAName",
                 std::make_exception_ptr(EInOutError("File not found", "a\nradiosity: forged.bmp", 2)),
                 "a\\nradiosity: forged.bmp: File not found"},
        TextCase{"OtherControlCharacters", std::make_exception_ptr(std::runtime_error("tab\there, bell\a, cr\r")),
                 "tab\\there, bell\\x07, cr\\x0d"},
        TextCase{"Unknown", std::make_exception_ptr(42), "unknown error"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file that holds nothing: its reader found no header, and says so.
TEST(ErrorText, AnEmptyFileSaysItIsEmpty)
{
    TempFolder folder;
    // One file of zero bytes and one holding only the two-byte "BM" signature: both end too early,
    // but they are worded differently.
    WriteFileBytes(folder.File("black.bmp"), {});
    WriteFileBytes(folder.File("short.bmp"), {'B', 'M'});
    // ErrorText gives the Line without the prefix. ReadBeyondEnd on a 0-byte file says the file is
    // empty, not that the read went past its end.
    EXPECT_EQ(ErrorText(std::make_exception_ptr(EInOutError::ReadBeyondEnd(folder.File("black.bmp")))).Line,
              folder.File("black.bmp") + ": File is empty (0 bytes)");
    EXPECT_EQ(ErrorText(std::make_exception_ptr(EInOutError::ReadBeyondEnd(folder.File("short.bmp")))).Line,
              folder.File("short.bmp") + ": Read beyond end of file");
}

}  // namespace
