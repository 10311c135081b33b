#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A symbolic link stays a link: the file it names is the one replaced.
std::string ResolveTarget(const std::string& fileName)
{
    struct stat info{};
    if (::lstat(fileName.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return fileName;
    char resolved[PATH_MAX];
    if (!::realpath(fileName.c_str(), resolved))
        return fileName;  // a dangling link is replaced by the new file
    return resolved;
}

// A number for each temporary this process makes, so that two made at once
// (by two threads) never share a name. It counts for the whole process, as
// the names do.
unsigned NextTempNumber()
{
    static std::atomic<unsigned> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// "TARGET.tmp-PID-NNNNNNNN": of one length for every number, so that the
// temporary the up-front check makes is as long as the one the write makes.
std::string TempNameFor(const std::string& target)
{
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp-%d-%08x", static_cast<int>(::getpid()), NextTempNumber());
    return target + suffix;
}

// Creates a new file next to `target`, named after it with a unique suffix.
// Mode 0666 less the umask, as a newly created target would get.
int CreateTemp(const std::string& target, std::string& tempName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TempNameFor(target);
        int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void SyncFolder(const std::string& folder)
{
    // Makes the rename itself durable; a folder that cannot be opened or
    // synced (some file systems refuse) does not undo a written file.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Flushes the file system that holds `folder` (syncfs); raises the error
// it reports, naming `fileName`.
void SyncFileSystem(const std::string& folder, const std::string& fileName)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError::FromErrno(errno, fileName);
    const int failed = ::syncfs(fd) != 0 ? errno : 0;
    ::close(fd);
    if (failed != 0)
        throw EInOutError::FromErrno(failed, fileName);
}

// The target's existing file, if any; raises what opening it for writing
// would raise.
bool CheckTarget(const std::string& fileName, const std::string& target, struct stat& info)
{
    // The rename would replace a file that the user may not write, so that
    // file's permission is asked for here, as opening it would.
    bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists) {
        if (S_ISDIR(info.st_mode))
            throw EInOutError::FromErrno(EISDIR, fileName);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            throw EInOutError::FromErrno(errno, fileName);
    } else if (errno != ENOENT) {
        throw EInOutError::FromErrno(errno, fileName);
    }
    return exists;
}

}  // namespace

TAtomicFile::TAtomicFile(TAtomicFile&& other) noexcept
    : Fd(other.Fd), FileName(std::move(other.FileName)), TargetName(std::move(other.TargetName)),
      TempFileName(std::move(other.TempFileName)), Writer(std::move(other.Writer))
{
    other.Fd = -1;
    other.TempFileName.clear();
}

TAtomicFile& TAtomicFile::operator=(TAtomicFile&& other) noexcept
{
    if (this != &other) {
        Discard();
        Fd = other.Fd;
        FileName = std::move(other.FileName);
        TargetName = std::move(other.TargetName);
        TempFileName = std::move(other.TempFileName);
        Writer = std::move(other.Writer);
        other.Fd = -1;
        other.TempFileName.clear();
    }
    return *this;
}

TAtomicFile::~TAtomicFile()
{
    Discard();
}

void TAtomicFile::Discard() noexcept
{
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
    if (!TempFileName.empty())
        ::unlink(TempFileName.c_str());
    TempFileName.clear();
}

void CheckReplaceable(const std::string& fileName)
{
    const std::string target = ResolveTarget(fileName);
    struct stat info{};
    CheckTarget(fileName, target, info);
    // The temporary is made in the target's folder: it must exist and take
    // new files.
    const std::string folder = FolderOf(target);
    if (::stat(folder.c_str(), &info) != 0)
        throw EInOutError::FromErrno(errno, fileName);
    if (!S_ISDIR(info.st_mode))
        throw EInOutError::FromErrno(ENOTDIR, fileName);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        throw EInOutError::FromErrno(errno, fileName);
    // The temporary the write will need, made and removed again: a name too
    // long for it, a folder that refuses new files for a reason no access
    // check sees (a full inode table, a quota) tell here, before the work.
    std::string tempName;
    const int fd = CreateTemp(target, tempName);
    if (fd < 0)
        throw EInOutError::FromErrno(errno, fileName);
    ::close(fd);
    ::unlink(tempName.c_str());
}

std::string ReplacedFile(const std::string& fileName)
{
    std::error_code failed;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(ResolveTarget(fileName), failed), failed);
    return failed ? fileName : resolved.string();
}

TAtomicFile TAtomicFile::Create(const std::string& fileName, const TFileWriter& writer)
{
    TAtomicFile file;
    file.FileName = fileName;
    file.TargetName = ResolveTarget(fileName);
    file.Writer = writer;
    struct stat info{};
    const bool exists = CheckTarget(fileName, file.TargetName, info);

    file.Fd = CreateTemp(file.TargetName, file.TempFileName);
    if (file.Fd < 0) {
        int err = errno;
        file.TempFileName.clear();
        throw EInOutError::FromErrno(err, fileName);
    }
    if (exists) {
        // The replacement keeps the old file's permissions (and its owner,
        // where the system lets us).
        ::fchmod(file.Fd, info.st_mode & 07777);
        if (::fchown(file.Fd, info.st_uid, info.st_gid) != 0) {
            // Only root may give a file away; otherwise the new file is the
            // writer's own, as any file the writer creates.
        }
    }
    return file;
}

size_t TAtomicFile::Write(const void* buffer, size_t count)
{
    return Writer(Fd, buffer, count, FileName);
}

void TAtomicFile::Finish()
{
    if (::fsync(Fd) != 0)
        throw EInOutError::FromErrno(errno, FileName);
    Close();
}

void TAtomicFile::Close()
{
    int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0)
        throw EInOutError::FromErrno(errno, FileName);
}

void TAtomicFile::PutInPlace()
{
    if (::rename(TempFileName.c_str(), TargetName.c_str()) != 0)
        throw EInOutError::FromErrno(errno, FileName);
    TempFileName.clear();
}

void TAtomicFile::Commit()
{
    Finish();
    PutInPlace();
    SyncFolder(FolderOf(TargetName));
}

TAtomicFileSet::TAtomicFileSet(TFileWriter writer) : Writer(std::move(writer)) {}

TAtomicFileSet::~TAtomicFileSet()
{
    // The temporaries go first; a signal that waited takes its effect after,
    // when Held ends.
    Files.clear();
}

TAtomicFile& TAtomicFileSet::Add(const std::string& fileName)
{
    // A stop asked for ends the set at once: a launcher that asked gives
    // its processes a second before it kills them, and a set of thousands
    // of files takes longer to write.
    if (HeldSignal() != 0)
        throw EInOutError::FromErrno(EINTR, fileName);
    Files.push_back(TAtomicFile::Create(fileName, Writer));
    return Files.back();
}

void TAtomicFileSet::Commit()
{
    // The folders of the set, each with the first file that goes there.
    std::vector<std::pair<std::string, const TAtomicFile*>> folders;
    for (TAtomicFile& file : Files) {
        if (HeldSignal() != 0)
            throw EInOutError::FromErrno(EINTR, file.Name());
        file.Close();
        const std::string folder = FolderOf(file.Target());
        if (std::none_of(folders.begin(), folders.end(), [&](const auto& known) { return known.first == folder; }))
            folders.emplace_back(folder, &file);
    }
    // Every byte on the disk before any name changes: one flush of each
    // folder's file system, which reports a write that failed meanwhile.
    for (const auto& [folder, file] : folders)
        SyncFileSystem(folder, file->Name());
    if (HeldSignal() != 0)
        throw EInOutError::FromErrno(EINTR, Files.empty() ? std::string() : Files.front().Name());
    // The names change one after another, the folders are made durable
    // once all have: a signal meanwhile waits for the last.
    for (TAtomicFile& file : Files)
        file.PutInPlace();
    for (const auto& [folder, file] : folders)
        SyncFolder(folder);
}

void WriteWhole(TAtomicFile& file, const std::vector<uint8_t>& bytes)
{
    if (file.Write(bytes.data(), bytes.size()) != bytes.size())
        throw EInOutError::FromErrno(ENOSPC, file.Name());
}

void WriteWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes, const TFileWriter& writer)
{
    TAtomicFileSet set(writer);
    WriteWhole(set.Add(fileName), bytes);
    set.Commit();
}
