/*
 * Tests the platform layer against the real system. The file layer is checked for its error texts,
 * file names and errno codes, for refusing anything but a regular file when reading, and for
 * Create replacing a file. The floating-point mode is checked through the x87 control word and
 * arithmetic results. The seeded generator is checked for repeating its sequence and keeping its
 * range, and both clocks are checked for their ranges and units. Temporary folders, byte files and
 * the FIFO come from the support headers.
 */
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/fpmode.h"
#include "platform/random.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/processes.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fpu_control.h>
#include <limits>
#include <thread>

namespace {

// Returns the text of an EInOutError thrown by the action, or "(no error)" when nothing is thrown;
// any other exception escapes and fails the test.
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EInOutError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(FileLayer, ErrorsCarryTheFixedMessagesAndTheFileName)
{
    TempFolder folder;
    const std::string missing = folder.File("missing.bmp");
    EXPECT_EQ(MessageOf([&] { TFile::OpenRead(missing); }), "File not found");
    EXPECT_EQ(MessageOf([&] { TFile::Create(folder.File("no/such/folder.bmp")); }), "File not found");
    // Other errno values are written as "I/O error", the number, and the system's words in
    // parentheses.
    EXPECT_EQ(MessageOf([&] { TFile::OpenRead(folder.Path()); }), "I/O error 21 (Is a directory)");  // a folder
    try {
        TFile::OpenRead(missing);
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.FileName, missing);
    }

    WriteFileBytes(folder.File("short"), {1, 2, 3});
    TFile file = TFile::OpenRead(folder.File("short"));
    uint8_t buffer[8] = {};
    // Read returns what it got (3 of 8 bytes) without throwing. ReadExact from offset 1 wants 3
    // bytes with only 2 left, so it throws.
    EXPECT_EQ(file.Read(buffer, 8), 3u) << "a read reports how much it got";
    file.Seek(1);
    EXPECT_EQ(MessageOf([&] { file.ReadExact(buffer, 3); }), "Read beyond end of file");
    EXPECT_EQ(file.Size(), 3);
}

// The program's own text, and the system's words where they say more.
struct ErrnoCase {
    const char* Name;
    int Errno;
    const char* Message;
};

class FileErrorText : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(FileErrorText, KeepsTheProgramsTextAndAddsTheSystemsWords)
{
    const EInOutError error = EInOutError::FromErrno(GetParam().Errno, "f.bmp");
    EXPECT_STREQ(error.what(), GetParam().Message);
    EXPECT_EQ(error.FileName, "f.bmp");
    EXPECT_EQ(error.Code, GetParam().Errno);
}

// ENOENT and EACCES carry the plain fixed text. ENOTDIR and EROFS share those texts but add the
// system's words, which say more.
INSTANTIATE_TEST_SUITE_P(
    Errors, FileErrorText,
    ::testing::Values(ErrnoCase{"NotFound", ENOENT, "File not found"},
                      ErrnoCase{"NotADirectory", ENOTDIR, "File not found (Not a directory)"},
                      ErrnoCase{"AccessDenied", EACCES, "File access denied"},
                      ErrnoCase{"ReadOnlyFileSystem", EROFS, "File access denied (Read-only file system)"},
                      ErrnoCase{"IsADirectory", EISDIR, "I/O error 21 (Is a directory)"},
                      ErrnoCase{"DiskFull", ENOSPC, "I/O error 28 (No space left on device)"},
                      ErrnoCase{"SymbolicLinkLoop", ELOOP, "I/O error 40 (Too many levels of symbolic links)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Reading a FIFO or a device could wait for ever: it is refused at once.
TEST(FileLayer, OnlyRegularFilesAreOpenedForReading)
{
    TempFolder folder;
    TUnwrittenFifo fifo(folder.File("pipe.bmp"));
    // OpenRead must refuse the FIFO that nobody writes at once, without blocking. The message
    // names the kind of file.
    EXPECT_EQ(MessageOf([&] { TFile::OpenRead(folder.File("pipe.bmp")); }), "Not a regular file (a FIFO)");
    EXPECT_FALSE(fifo.ReleasedAReader());
    EXPECT_EQ(MessageOf([&] { TFile::OpenRead("/dev/null"); }), "Not a regular file (a character device)");
}

TEST(FileLayer, CreateReplacesAnExistingFile)
{
    TempFolder folder;
    WriteFileBytes(folder.File("f"), {9, 9, 9, 9});
    TFile file = TFile::Create(folder.File("f"));
    EXPECT_EQ(file.Write("ab", 2), 2u);
    file.Close();
    file.Close();  // a second close does nothing
    // Create truncates: the four old bytes are gone and only the two written remain.
    EXPECT_EQ(ReadFileBytes(folder.File("f")), (std::vector<uint8_t>{'a', 'b'}));
}

TEST(FloatingPointMode, MasksExceptionsExtendedPrecisionRoundsToEven)
{
    SetFloatingPointMode();
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    // In the x87 control word this mask keeps the six exception-mask bits and the precision,
    // rounding and infinity fields. The expected value means every exception is masked, precision
    // is 64-bit and rounding is to nearest.
    EXPECT_EQ(word & 0x1F3F, 0x133F);
    volatile float zero = 0;
    // Because exceptions are masked, dividing by zero gives infinity and 0/0 gives NaN, with no
    // trap. The volatile operand keeps the compiler from folding the division.
    EXPECT_TRUE(std::isinf(1.f / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
    // lrint follows the current rounding mode, so ties go to even: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(std::lrint(2.5), 2);
    EXPECT_EQ(std::lrint(3.5), 4);
    // 1 + 2^-63 survives only with 64-bit significands.
    volatile long double tiny = std::ldexp(1.0L, -63);
    EXPECT_NE(1.0L + tiny, 1.0L);
}

TEST(Generator, SameSeedSameSequenceInRange)
{
    TRandom random;
    RandomSeed(random, 1234);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i)
        first.push_back(RandomInt(random, 255));
    RandomSeed(random, 1234);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(RandomInt(random, 255), first[i]);
    // Over 1000 draws with bound 255, both ends appear: 0 and 254, so the bound itself is never
    // returned.
    EXPECT_EQ(*std::min_element(first.begin(), first.end()), 0);
    EXPECT_EQ(*std::max_element(first.begin(), first.end()), 254);
}

TEST(Clock, TimeOfDayIsWithinADay)
{
    // The value counts milliseconds since midnight, so it stays below 86,400,000.
    EXPECT_LT(TimeOfDayMs(), 24u * 3600u * 1000u);
}

TEST(Clock, TickCountAdvancesInMilliseconds)
{
    // Across a sleep of 20 ms the count moves by the milliseconds that
    // passed: at least 20, and no more than a steady clock measured around
    // it (however long a loaded machine makes the sleep), so that a clock
    // that stands still or counts in other units fails.
    using namespace std::chrono;
    auto before = steady_clock::now();
    uint32_t a = TickCount();
    std::this_thread::sleep_for(milliseconds(20));
    uint32_t b = TickCount();
    auto outer = duration_cast<milliseconds>(steady_clock::now() - before).count();
    // The difference is taken in uint32_t, so it stays correct even if the counter wraps between
    // the two reads.
    EXPECT_GE(uint32_t(b - a), 20u);
    // The +1 allows for the outer steady-clock span being truncated to whole milliseconds.
    EXPECT_LE(uint32_t(b - a), uint32_t(outer) + 1);
}

}  // namespace
