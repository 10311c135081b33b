/*
 * Tests TAtomicFile and TAtomicFileSet: a target keeps its old bytes until Commit, the temporary
 * it is written to lies beside it, and a set's members all change together or none do. Most set
 * tests write an old set of small files, save a new one through a TFileWriter that fails or raises
 * a signal at a chosen member, then compare bytes and the folder listing. Cases where a signal
 * must end the process run the save in a forked child, so only the child dies; the parent reads
 * its wait status and then the folder it left. CheckReplaceable is held to raising exactly what
 * Create raises.
 */
#include "platform/atomic_file.h"

#include "platform/file.h"
#include "tests/support/file_writers.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

void WriteAll(TAtomicFile& file, const std::string& text)
{
    // A short write fails the test; the ASSERT leaves only this helper, so the calling test goes
    // on.
    ASSERT_EQ(file.Write(text.data(), text.size()), text.size());
}

std::string Text(const std::string& path)
{
    // The whole file as a string, to compare with literals such as "old".
    Bytes bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

TEST(AtomicFile, TargetChangesOnlyAtCommit)
{
    TempFolder folder;
    std::string name = folder.File("a.bmp");
    WriteFileBytes(name, {'o', 'l', 'd'});
    TAtomicFile file = TAtomicFile::Create(name);
    WriteAll(file, "new bytes");
    // Before Commit the bytes sit only in the temporary.
    EXPECT_EQ(Text(name), "old");
    // The temporary file lies next to the target, so the rename cannot cross
    // file systems.
    EXPECT_EQ(std::filesystem::path(file.TempName()).parent_path(), folder.Path());
    file.Commit();
    EXPECT_EQ(Text(name), "new bytes");
    // A listing of only the target shows the temporary did not outlive Commit.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.bmp"});
}

TEST(AtomicFile, UncommittedFileLeavesNothing)
{
    TempFolder folder;
    {
        TAtomicFile file = TAtomicFile::Create(folder.File("new.bmp"));
        WriteAll(file, "half");
    }
    // Destroying an uncommitted file removes its temporary and never creates the target.
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(AtomicFile, ReplacementKeepsPermissions)
{
    TempFolder folder;
    std::string name = folder.File("a.tga");
    WriteFileBytes(name, {1});
    ::chmod(name.c_str(), 0640);
    // The check masks with 07777, so special bits must match 0640 as well.
    TAtomicFile file = TAtomicFile::Create(name);
    WriteAll(file, "x");
    file.Commit();
    struct stat info{};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The link itself survives and its destination takes the new bytes.
TEST(AtomicFile, SymbolicLinkStaysAndItsFileIsReplaced)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.File("real"));
    std::string real = folder.File("real/pic.bmp");
    WriteFileBytes(real, {'o', 'l', 'd'});
    std::filesystem::create_symlink(real, folder.File("link.bmp"));
    TAtomicFile file = TAtomicFile::Create(folder.File("link.bmp"));
    WriteAll(file, "new");
    file.Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.bmp")));
    EXPECT_EQ(Text(real), "new");
}

TEST(AtomicFile, FolderAsTargetIsRefusedBeforeWriting)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.File("dir.bmp"));
    EXPECT_THROW(TAtomicFile::Create(folder.File("dir.bmp")), EInOutError);
    // The refusal comes before any temporary is made: the folder holds only what it held.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"dir.bmp"});
}

TEST(AtomicFile, MissingFolderIsNotFound)
{
    TempFolder folder;
    try {
        TAtomicFile::Create(folder.File("none/a.bmp"));
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "File not found");
        EXPECT_EQ(error.FileName, folder.File("none/a.bmp"));
    }
}

// ---------------------------------------------------------------------------
// Sets of files

std::string Member(const TempFolder& folder, int n) { return folder.File("light" + std::to_string(n) + ".bmp"); }

// Each old member is 4 bytes ending in its own number, so a swapped or partly replaced member
// shows.
void WriteOldSet(const TempFolder& folder, int count)
{
    for (int n = 0; n < count; ++n)
        WriteFileBytes(Member(folder, n), {'o', 'l', 'd', static_cast<uint8_t>(n)});
}

void ExpectOldSet(const TempFolder& folder, int count)
{
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) {
        EXPECT_EQ(ReadFileBytes(Member(folder, n)), Bytes({'o', 'l', 'd', static_cast<uint8_t>(n)})) << n;
        names.push_back("light" + std::to_string(n) + ".bmp");
    }
    // Sorted to match FolderEntries' order; any extra entry, such as a left temporary, fails the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FolderEntries(folder.Path()), names) << "a temporary file was left";
}

// Writes `count` new members through `writer`, then commits.
void SaveNewSet(const TempFolder& folder, int count, const TFileWriter& writer)
{
    // New members are 100 bytes of their number, so later checks tell new from old by size alone.
    TAtomicFileSet set(writer);
    for (int n = 0; n < count; ++n)
        WriteWhole(set.Add(Member(folder, n)), Bytes(100, static_cast<uint8_t>(n)));
    set.Commit();
}

TEST(AtomicFileSet, EveryTargetChangesOnlyAtCommit)
{
    TempFolder folder;
    WriteOldSet(folder, 4);
    {
        TAtomicFileSet set;
        for (int n = 0; n < 4; ++n)
            WriteWhole(set.Add(Member(folder, n)), Bytes(100, static_cast<uint8_t>(n)));
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(ReadFileBytes(Member(folder, n)).size(), 4u) << n;
        set.Commit();
    }
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(ReadFileBytes(Member(folder, n)), Bytes(100, static_cast<uint8_t>(n))) << n;
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 4u);
}

TEST(AtomicFileSet, FullDiskAtOneMemberKeepsEveryOldFile)
{
    TempFolder folder;
    WriteOldSet(folder, 6);
    // The third argument picks the first member to fail, as FirstFullFile does in the bake tests.
    EXPECT_THROW(SaveNewSet(folder, 6, FullDiskWriter(50, false, 3)), EInOutError);
    ExpectOldSet(folder, 6);
}

// A signal that stops the program while a set is written: SIGINT or SIGTERM
// at the first bytes of member `At`, in a child process that the signal
// ends, as it would end the program.
struct SignalCase {
    const char* Name;
    int Signal;
    int At;
    bool Handled;  // the child handles the signal and goes on
    // Another thread runs beside the save, one that blocks no signal (as
    // the window's and the GL driver's threads run beside its Save).
    bool OtherThread = false;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const SignalCase& test, std::ostream* out) { *out << test.Name; }

class AtomicFileSetSignal : public testing::TestWithParam<SignalCase> {};

// volatile sig_atomic_t, so the handler's increment is seen by the child's main code.
volatile sig_atomic_t SignalsHandled = 0;

TEST_P(AtomicFileSetSignal, LeavesTheOldSetAndNoTemporary)
{
    TempFolder folder;
    WriteOldSet(folder, 8);
    const SignalCase test = GetParam();
    // The signal would end the test program itself, so the save runs in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGQUIT's default action dumps core; a zero limit keeps a core file from appearing.
        struct rlimit noCore = {0, 0};  // SIGQUIT's core file
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (test.Handled)
            ::signal(test.Signal, [](int) { SignalsHandled = SignalsHandled + 1; });
        std::atomic<bool> stop{false};
        std::thread other;
        // This thread only sleeps and blocks nothing, so the process holds a thread that could
        // receive a process-wide signal.
        if (test.OtherThread)
            other = std::thread([&] {
                while (!stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        // Exit codes: 4 means the save finished, 5 a wrong error or handler count, 0 the expected
        // interrupted save.
        int code = 3;
        try {
            SaveNewSet(folder, 8, SignalingWriter(test.At, test.Signal));
            code = 4;  // saved: the signal was not noticed
        } catch (const EInOutError& error) {
            // Only a handled signal comes back here, before it is delivered.
            code = std::string(error.what()) == "I/O error 4 (Interrupted system call)" && SignalsHandled == 1 ? 0 : 5;
        }
        // The thread is joined before _exit, which skips the forked copy's exit handlers and gtest
        // teardown.
        stop = true;
        if (other.joinable())
            other.join();
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A handled signal must let the child exit 0; an unhandled one must still end it by that same
    // signal.
    if (test.Handled)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    else
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == test.Signal) << "status " << status;
    // Either way the old set stands and no temporary remains.
    ExpectOldSet(folder, 8);
}

// Signals at the first, middle and last members, one handled, SIGHUP, SIGQUIT, and two beside
// another thread.
INSTANTIATE_TEST_SUITE_P(Signals, AtomicFileSetSignal,
                         testing::Values(SignalCase{"InterruptAtTheFirstMember", SIGINT, 0, false},
                                         SignalCase{"TerminateAtMember5", SIGTERM, 5, false},
                                         SignalCase{"TerminateAtTheLastMember", SIGTERM, 7, false},
                                         SignalCase{"HandledInterruptAtMember3", SIGINT, 3, true},
                                         SignalCase{"HangupAtMember2", SIGHUP, 2, false},
                                         SignalCase{"QuitAtMember6", SIGQUIT, 6, false},
                                         SignalCase{"TerminateBesideAnotherThread", SIGTERM, 4, false, true},
                                         SignalCase{"InterruptBesideAnotherThread", SIGINT, 1, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AtomicFileSet, SignalsWaitOnlyWhileTheSetLives)
{
    struct sigaction before = {}, during = {}, after = {};
    // A null new action only reads the disposition; this assumes the test program leaves SIGTERM
    // at its default.
    sigaction(SIGTERM, nullptr, &before);
    {
        TAtomicFileSet set;
        sigaction(SIGTERM, nullptr, &during);
    }
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(before.sa_handler, SIG_DFL);
    // While the set lives it has changed SIGTERM's disposition, and its destruction restores the
    // default.
    EXPECT_NE(during.sa_handler, SIG_DFL);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// Signals at any moment of a save, the renames included: each save ends
// with the whole old set or the whole new one, and no temporary. The
// signal's moment is spread over the time a save takes here.
TEST(AtomicFileSet, ASignalAtAnyMomentLeavesOneWholeSet)
{
    constexpr int Members = 40;
    TempFolder folder;
    WriteOldSet(folder, Members);
    const auto start = std::chrono::steady_clock::now();
    // One uninterrupted save times how long a save takes here.
    SaveNewSet(folder, Members, SystemWriter());
    const double saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int oldSets = 0, newSets = 0;
    for (int trial = 0; trial < 16; ++trial) {
        WriteOldSet(folder, Members);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SaveNewSet(folder, Members, SystemWriter());
            ::_exit(0);
        }
        // The delay is saveSeconds × trial / 12: trial 0 signals at once, trial 12 after one
        // save's time, trial 15 after 1.25 of it.
        std::this_thread::sleep_for(std::chrono::duration<double>(saveSeconds * trial / 12));
        ::kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::vector<std::string> names = FolderEntries(folder.Path());
        // Exactly 40 entries means no temporary survived the signal.
        ASSERT_EQ(names.size(), size_t{Members}) << "trial " << trial << ": a temporary was left";
        int fresh = 0;
        for (int n = 0; n < Members; ++n)
            fresh += ReadFileBytes(Member(folder, n)).size() == 100 ? 1 : 0;
        // Only 0 or 40 members of 100 bytes are allowed: never a mixed set.
        ASSERT_TRUE(fresh == 0 || fresh == Members) << "trial " << trial << ": " << fresh << " new members";
        (fresh == 0 ? oldSets : newSets) += 1;
    }
    // The signals met saves at their start and after their end alike.
    EXPECT_GT(oldSets, 0);
    // Both outcomes must occur, or the delays missed one end of the save.
    EXPECT_GT(newSets, 0);
}

// A file size limit (ulimit -f) fails the write as a full disk does: an
// error named "File too large", the old set kept, no temporary; it does not
// end the process.
TEST(AtomicFileSet, AFileSizeLimitIsAnIoError)
{
    TempFolder folder;
    WriteOldSet(folder, 4);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A 50-byte limit is below a new member's 100 bytes; the write must fail with errno 27
        // naming member 0 while the process lives on.
        struct rlimit limit = {50, 50};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            SaveNewSet(folder, 4, SystemWriter());
        } catch (const EInOutError& error) {
            ::_exit(std::string(error.what()) == "I/O error 27 (File too large)" &&
                            error.FileName == Member(folder, 0)
                        ? 0
                        : 5);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ExpectOldSet(folder, 4);
}

// 246 characters plus ".png" make a 250-character name; adding the temporary's extra characters
// pushes it over the name limit.
const std::string LongName = std::string(246, 'p') + ".png";

struct ReplaceableCase {
    const char* Name;
    const char* Target;   // in the test's folder
    const char* Message;  // what CheckReplaceable and Create raise
};

void PrintTo(const ReplaceableCase& test, std::ostream* out) { *out << test.Name; }

class CheckReplaceableTest : public testing::TestWithParam<ReplaceableCase> {};

// It raises what Create would raise, and creates nothing.
TEST_P(CheckReplaceableTest, RaisesWhatCreateWould)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.File("dir.bmp"));
    WriteFileBytes(folder.File("file"), {1});
    const std::string target = folder.File(GetParam().Target);
    // Gives "none" when the call throws nothing, which is what the NewFile case expects.
    auto message = [&](const std::function<void()>& call) {
        try {
            call();
            return std::string("none");
        } catch (const EInOutError& error) {
            return std::string(error.what());
        }
    };
    EXPECT_EQ(message([&] { CheckReplaceable(target); }), GetParam().Message);
    // CheckReplaceable has left the folder as it was, just "dir.bmp" and "file".
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"dir.bmp", "file"}));
    // For NewFile, Create succeeds and the file is dropped uncommitted, leaving nothing behind.
    EXPECT_EQ(message([&] { TAtomicFile::Create(target); }), GetParam().Message);
}

// FileAsFolder goes through a regular file, which is reported as not found, with "Not a directory"
// added.
INSTANTIATE_TEST_SUITE_P(Targets, CheckReplaceableTest,
                         testing::Values(ReplaceableCase{"NewFile", "new.bmp", "none"},
                                         ReplaceableCase{"MissingFolder", "none/a.bmp", "File not found"},
                                         ReplaceableCase{"FileAsFolder", "file/a.bmp", "File not found (Not a directory)"},
                                         ReplaceableCase{"FolderAsTarget", "dir.bmp", "I/O error 21 (Is a directory)"},
                                         // 250 characters: the name fits, its temporary would not.
                                         ReplaceableCase{"NameTooLongForItsTemporary", LongName.c_str(),
                                                         "I/O error 36 (File name too long)"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
