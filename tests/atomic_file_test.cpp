#include "platform/atomic_file.h"

#include "platform/file.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_builder.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

void WriteAll(TAtomicFile& file, const std::string& text)
{
    ASSERT_EQ(file.Write(text.data(), text.size()), text.size());
}

std::string Text(const std::string& path)
{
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
    EXPECT_EQ(Text(name), "old");
    // The temporary file lies next to the target, so the rename cannot cross
    // file systems.
    EXPECT_EQ(std::filesystem::path(file.TempName()).parent_path(), folder.Path());
    file.Commit();
    EXPECT_EQ(Text(name), "new bytes");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.bmp"});
}

TEST(AtomicFile, UncommittedFileLeavesNothing)
{
    TempFolder folder;
    {
        TAtomicFile file = TAtomicFile::Create(folder.File("new.bmp"));
        WriteAll(file, "half");
    }
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(AtomicFile, ReplacementKeepsPermissions)
{
    TempFolder folder;
    std::string name = folder.File("a.tga");
    WriteFileBytes(name, {1});
    ::chmod(name.c_str(), 0640);
    TAtomicFile file = TAtomicFile::Create(name);
    WriteAll(file, "x");
    file.Commit();
    struct stat info{};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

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

}  // namespace
