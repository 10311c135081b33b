#include "platform/atomic_file.h"

#include "platform/file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TAtomicWriteFault AtomicWriteFault;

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

// Creates a new file next to `target`, named after it with a unique suffix.
// Mode 0666 less the umask, as a newly created target would get.
int CreateTemp(const std::string& target, std::string& tempName)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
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

}  // namespace

TAtomicFile::TAtomicFile(TAtomicFile&& other) noexcept
    : Fd(other.Fd), FileName(std::move(other.FileName)), TargetName(std::move(other.TargetName)),
      TempFileName(std::move(other.TempFileName)), Written(other.Written)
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
        Written = other.Written;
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

TAtomicFile TAtomicFile::Create(const std::string& fileName)
{
    TAtomicFile file;
    file.FileName = fileName;
    file.TargetName = ResolveTarget(fileName);

    // The rename would replace a file that the user may not write, so that
    // file's permission is asked for here, as opening it would.
    struct stat info{};
    bool exists = ::stat(file.TargetName.c_str(), &info) == 0;
    if (exists) {
        if (S_ISDIR(info.st_mode))
            throw EInOutError::FromErrno(EISDIR, fileName);
        if (::faccessat(AT_FDCWD, file.TargetName.c_str(), W_OK, AT_EACCESS) != 0)
            throw EInOutError::FromErrno(errno, fileName);
    } else if (errno != ENOENT) {
        throw EInOutError::FromErrno(errno, fileName);
    }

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
    size_t allowed = count;
    bool full = false;
    if (AtomicWriteFault.FailAfterBytes >= 0) {
        int64_t room = AtomicWriteFault.FailAfterBytes - Written;
        if (static_cast<int64_t>(count) > room) {
            allowed = room > 0 ? static_cast<size_t>(room) : 0;
            full = true;
        }
    }
    size_t done = WriteToDescriptor(Fd, buffer, allowed, FileName);
    Written += static_cast<int64_t>(done);
    // A full disk takes what fits, then refuses the rest with an error.
    if (full && !AtomicWriteFault.ShortWrite)
        throw EInOutError::FromErrno(ENOSPC, FileName);
    return done;
}

void TAtomicFile::Commit()
{
    if (::fsync(Fd) != 0)
        throw EInOutError::FromErrno(errno, FileName);
    int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0)
        throw EInOutError::FromErrno(errno, FileName);
    if (::rename(TempFileName.c_str(), TargetName.c_str()) != 0)
        throw EInOutError::FromErrno(errno, FileName);
    TempFileName.clear();
    SyncFolder(FolderOf(TargetName));
}

void WriteWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes)
{
    TAtomicFile file = TAtomicFile::Create(fileName);
    if (file.Write(bytes.data(), bytes.size()) != bytes.size())
        throw EInOutError::FromErrno(ENOSPC, fileName);
    file.Commit();
}
