// The lock on a folder that a set of files is written into: the second to
// ask learns who holds it; the lock goes with its holder, leaving nothing.
#include "platform/folder_lock.h"

#include "platform/file.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

// The holder the second lock on `folder` names; -1 when none is raised.
pid_t HolderSeen(const std::string& folder, std::string* message = nullptr)
{
    try {
        TFolderLock second(folder);
    } catch (const EFolderInUse& error) {
        if (message)
            *message = error.what();
        return error.Holder;
    }
    return -1;
}

TEST(FolderLock, ASecondLockNamesTheHolderAndNothingIsLeft)
{
    TempFolder folder;
    std::string message;
    {
        TFolderLock first(folder.Path());
        EXPECT_EQ(HolderSeen(folder.Path(), &message), ::getpid());
    }
    EXPECT_NE(message.find(folder.Path() + ": process " + std::to_string(::getpid()) + " ("), std::string::npos)
        << message;
    EXPECT_NE(message.find("folder_lock_test"), std::string::npos) << "its command: " << message;
    EXPECT_EQ(HolderSeen(folder.Path()), -1) << "given back";
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

// Held by another process, which is then killed: the lock goes with it.
TEST(FolderLock, GoesWithItsHolderHoweverItEnds)
{
    TempFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TFolderLock held(folder.Path());
        char c = 'l';
        (void)!::write(ready[1], &c, 1);
        for (;;)
            ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(HolderSeen(folder.Path()), child);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(HolderSeen(folder.Path()), -1);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(FolderLock, AMissingFolderIsAFileError)
{
    TempFolder folder;
    try {
        TFolderLock lock(folder.File("none"));
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "File not found");
        EXPECT_EQ(error.FileName, folder.File("none"));
    }
}

}  // namespace
