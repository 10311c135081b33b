/*
 * Runs the convert command on real files in a temporary folder and checks the written pictures,
 * the exit status and the single error line. Before each test the Convert fixture writes one 4 x 3
 * test picture as both TGA and BMP, and Run clears the shared error stream so each call's output
 * is judged alone. Successful cases compare the written bytes, or the reloaded pixels, with what
 * the readers give. ConvertFailure fills the folder with unusable inputs, takes a snapshot of
 * every file, and checks that a refused conversion leaves that snapshot unchanged.
 */
#include "app/commands/convert.h"

#include "image/bmp.h"
#include "image/image_file.h"
#include "image/tga.h"
#include "platform/file.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"
#include "tests/support/shared_testdata.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

class Convert : public testing::Test {
protected:
    void SetUp() override
    {
        // Rgba keeps the source bytes, four per pixel, so tests can compare against them without
        // reading a file back.
        Rgba = TestPicture(4, 3, true);
        TTextureImage image = ImageWithPixels(4, 3, Rgba);
        // An ASSERT in SetUp ends the test, so no check runs against a missing input.
        ASSERT_TRUE(SaveTGA(image, Folder.File("in.tga")));
        ASSERT_TRUE(SaveBMP(image, Folder.File("in.bmp")));
    }

    int Run(const std::string& in, const std::string& out)
    {
        // Clearing Err first means a test that converts twice sees only the second call's
        // messages.
        Err.str("");
        return RunConvert({in, out}, Err);
    }

    TempFolder Folder;
    Bytes Rgba;
    std::ostringstream Err;
};

TEST_F(Convert, TgaToBmpAndBackSilently)
{
    EXPECT_EQ(Run(Folder.File("in.tga"), Folder.File("out.bmp")), 0);
    EXPECT_EQ(Err.str(), "");
    // A TGA converted to BMP must equal, byte for byte, the BMP that SaveBMP wrote from the same
    // image.
    EXPECT_EQ(ReadFileBytes(Folder.File("out.bmp")), ReadFileBytes(Folder.File("in.bmp")));

    EXPECT_EQ(Run(Folder.File("out.bmp"), Folder.File("back.tga")), 0);
    EXPECT_EQ(Err.str(), "");
    TTextureImage back;
    ASSERT_TRUE(LoadTGA(back, Folder.File("back.tga")));
    // BMP holds no alpha: the colours come back, alpha is opaque.
    Bytes opaque = Rgba;
    // Byte 3 of each four-byte pixel is alpha: for 4 x 3, that is 12 pixels and i = 3, 7, ..., 47.
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    EXPECT_EQ(PixelBytesOf(back), opaque);
}

// PNG and JPEG pictures that other programs wrote become BMP and TGA files
// of the pixels their readers give.
TEST_F(Convert, PngAndJpegBecomeBmpAndTga)
{
    // The loader's own pixels are the reference, so this checks that conversion keeps them, not
    // that the decoder is right.
    for (const std::string name : {"rgba8.png", "grey16.png", "progressive.jpg", "cmyk_adobe.jpg"}) {
        const std::string in = std::string(RADIOSITY_SOURCE_DIR) + "/tests/pictures/" + name;
        TTextureImage original;
        ASSERT_TRUE(LoadImageFile(original, in)) << name;
        // On failure the message from Err is shown with the status.
        ASSERT_EQ(Run(in, Folder.File("out.tga")), 0) << Err.str();
        EXPECT_EQ(Err.str(), "");
        TTextureImage copy;
        ASSERT_TRUE(LoadTGA(copy, Folder.File("out.tga")));
        EXPECT_EQ(copy.Width, original.Width) << name;
        EXPECT_EQ(PixelBytesOf(copy), PixelBytesOf(original)) << name;
    }
}

TEST_F(Convert, SameFormatAndSameFileRewrite)
{
    // Reading and writing one file: the picture is read whole before the
    // file is replaced.
    Bytes before = ReadFileBytes(Folder.File("in.tga"));
    // Status 0 and unchanged bytes: a run that truncated the target before reading the source
    // would fail here.
    EXPECT_EQ(Run(Folder.File("in.tga"), Folder.File("in.tga")), 0);
    EXPECT_EQ(ReadFileBytes(Folder.File("in.tga")), before);
}

// One refused conversion. In is the source, Out is the target, and Message is the line expected
// for this case.
struct TFailureCase {
    std::string Name;
    std::string In;   // names in the test folder
    std::string Out;
    std::string Message;  // after "radiosity: "; FILE stands for the folder path
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TFailureCase& test, std::ostream* out)
{
    *out << test.Name;
}

// Derives from Convert, so every case also has in.tga and in.bmp.
class ConvertFailure : public Convert, public testing::WithParamInterface<TFailureCase> {};

// Every name in a folder with the bytes of its file (empty for a folder).
std::map<std::string, Bytes> FolderContents(const std::string& folder)
{
    // Keyed by name, so the comparison ignores listing order, and any file the run adds appears as
    // a new key.
    std::map<std::string, Bytes> contents;
    for (const std::string& name : FolderEntries(folder))
        contents[name] = ReadFileBytes(folder + "/" + name);
    return contents;
}

TEST_P(ConvertFailure, StatusOneWithOneLineAndNothingWritten)
{
    const TFailureCase& test = GetParam();
    // The TGA that the RunLengthTga case expects to be refused, built from explicit header fields
    // and six pixel bytes.
    WriteFileBytes(Folder.File("rle.tga"), BuildTga({2, 1, 24, 10, 0, 0, 0, {1, 2, 3, 4, 5, 6}}));
    // Files of 100 'x' bytes given picture endings, plus in.gif, a kind the reader does not take.
    WriteFileBytes(Folder.File("text.bmp"), Bytes(100, 'x'));
    WriteFileBytes(Folder.File("text.png"), Bytes(100, 'x'));
    WriteFileBytes(Folder.File("text.jpeg"), Bytes(100, 'x'));
    WriteFileBytes(Folder.File("in.gif"), Bytes(100, 'x'));
    // Has the BMP signature, then ends after four bytes.
    WriteFileBytes(Folder.File("short.bmp"), Bytes{'B', 'M', 0, 0});
    // old.bmp is the target in most cases, and its three bytes must survive every refusal.
    WriteFileBytes(Folder.File("old.bmp"), Bytes{'o', 'l', 'd'});
    // Has no pixel bytes. The NoPixels case expects it to be refused.
    WriteFileBytes(Folder.File("empty.tga"), BuildTga({0, 5, 24, 2, 0, 0, 0, {}}));
    // Taken after every input exists, so anything the failed run adds, removes or changes breaks
    // the equality below.
    const auto before = FolderContents(Folder.Path());

    EXPECT_EQ(Run(Folder.File(test.In), Folder.File(test.Out)), 1);
    std::string expected = test.Message;
    // Swaps the first FILE for the folder path. Every Message must contain FILE: otherwise find
    // returns npos and replace throws std::out_of_range.
    expected.replace(expected.find("FILE"), 4, Folder.Path());
    EXPECT_EQ(Err.str(), "radiosity: " + expected + "\n");
    // An old target keeps its bytes; a new one is not made, nor a
    // temporary file or a folder for it.
    EXPECT_EQ(FolderContents(Folder.Path()), before);
}

// Uses the case's Name as the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFailure,
    testing::Values(
        TFailureCase{"RunLengthTga", "rle.tga", "old.bmp",
                     "FILE/rle.tga: not a picture this program reads (a BMP, TGA, PNG or JPEG picture)"},
        TFailureCase{"NotABitmap", "text.bmp", "old.bmp",
                     "FILE/text.bmp: not a picture this program reads (a BMP, TGA, PNG or JPEG picture)"},
        TFailureCase{"UnknownInputKind", "in.gif", "old.bmp",
                     "FILE/in.gif: not a picture this program reads (a BMP, TGA, PNG or JPEG picture)"},
        TFailureCase{"NotAPng", "text.png", "old.bmp",
                     "FILE/text.png: not a picture this program reads (a BMP, TGA, PNG or JPEG picture)"},
        TFailureCase{"NotAJpeg", "text.jpeg", "old.bmp",
                     "FILE/text.jpeg: not a picture this program reads (a BMP, TGA, PNG or JPEG picture)"},
        TFailureCase{"MissingInput", "none.bmp", "old.bmp", "FILE/none.bmp: File not found"},
        TFailureCase{"ShortHeader", "short.bmp", "old.bmp", "FILE/short.bmp: Read beyond end of file"},
        TFailureCase{"NoPixels", "empty.tga", "old.bmp", "FILE/empty.tga: the image has no pixels"},
        TFailureCase{"UnknownOutputKind", "in.bmp", "out.png",
                     "FILE/out.png: cannot write this kind of file (name it .bmp or .tga)"},
        TFailureCase{"OutputFolderMissing", "in.bmp", "no/such.bmp", "FILE/no/such.bmp: File not found"}),
    [](const testing::TestParamInfo<TFailureCase>& info) { return info.param.Name; });

// The folder is opened to all, so only the file's 0444 mode refuses the unprivileged write.
TEST_F(Convert, ReadOnlyOutputIsAccessDenied)
{
    WriteFileBytes(Folder.File("locked.bmp"), Bytes{'o', 'l', 'd'});
    ::chmod(Folder.File("locked.bmp").c_str(), 0444);
    ::chmod(Folder.Path().c_str(), 0777);
    // AsUnprivileged hands back the lambda's result, so the status and message come back as one
    // string.
    std::string outcome = AsUnprivileged([&] {
        std::ostringstream err;
        int status = RunConvert({Folder.File("in.tga"), Folder.File("locked.bmp")}, err);
        return std::to_string(status) + " " + err.str();
    });
    EXPECT_EQ(outcome, "1 radiosity: " + Folder.File("locked.bmp") + ": File access denied\n");
    // The refused target keeps its old three bytes.
    EXPECT_EQ(ReadFileBytes(Folder.File("locked.bmp")), Bytes({'o', 'l', 'd'}));
}

TEST_F(Convert, SuiteFilesBecomeTgaWithTheSamePixels)
{
    // Files that other programs wrote, as a user would pass them on.
    std::string good = SharedTestData() + "/bmpsuite/g";
    // Skips, rather than fails, where the shared BMP collection is absent.
    if (SharedTestDataMissing(good))
        GTEST_SKIP() << "no BMP suite at " << good;
    int converted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(good)) {
        std::string in = entry.path().string();
        SCOPED_TRACE(in);
        TTextureImage original;
        bool taken = false;
        // LoadBMP can throw EInOutError or return false, and both leave taken false.
        try {
            taken = LoadBMP(original, in);
        } catch (const EInOutError&) {
        }
        std::string out = Folder.File(entry.path().stem().string() + ".tga");
        int status = Run(in, out);
        // A file the reader refuses must give status 1, the one message and no output file.
        if (!taken) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(Err.str(),
                      "radiosity: " + in + ": not a picture this program reads (a BMP, TGA, PNG or JPEG picture)\n");
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        ASSERT_EQ(status, 0) << Err.str();
        TTextureImage copy;
        ASSERT_TRUE(LoadTGA(copy, out));
        EXPECT_EQ(copy.Width, original.Width);
        EXPECT_EQ(PixelBytesOf(copy), PixelBytesOf(original));
        ++converted;
    }
    // At least one file must convert, so a collection that is refused in full does not pass.
    EXPECT_GT(converted, 0);
}

}  // namespace
