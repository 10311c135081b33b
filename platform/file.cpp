/*
 * Thin POSIX wrappers in which every failed system call becomes an `EInOutError`, built from an
 * errno by `FromErrno`. `TFile` owns one descriptor and closes it once, on `Close` or in the
 * destructor. Its reads and writes loop over partial transfers and EINTR. `WriteToDescriptor` is
 * shared by `TFile::Write` and `SystemWriter`.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's words for an error number, in English whatever the locale.
std::string SystemWords(int err)
{
    // This glibc call returns null for a number it has no description for.
    const char* words = ::strerrordesc_np(err);
    return words ? words : "unknown error";
}

}  // namespace

EInOutError EInOutError::FromErrno(int err, const std::string& fileName)
{
    switch (err) {
    case ENOENT:
        return EInOutError("File not found", fileName, err);
    case ENOTDIR:
        // Example: ENOTDIR yields "File not found (Not a directory)", keeping the text a missing
        // path would give.
        return EInOutError("File not found (" + SystemWords(err) + ")", fileName, err);
    case EACCES:
        return EInOutError("File access denied", fileName, err);
    case EPERM:
    case EROFS:
        return EInOutError("File access denied (" + SystemWords(err) + ")", fileName, err);
    default:
        return EInOutError("I/O error " + std::to_string(err) + " (" + SystemWords(err) + ")", fileName, err);
    }
}

EInOutError EInOutError::NotARegularFile(unsigned fileMode, const std::string& fileName)
{
    const char* kind = S_ISFIFO(fileMode)  ? "a FIFO"
                       : S_ISCHR(fileMode) ? "a character device"
                       : S_ISBLK(fileMode) ? "a block device"
                       : S_ISSOCK(fileMode) ? "a socket"
                                            : "not a file";
    return EInOutError(std::string("Not a regular file (") + kind + ")", fileName, EINVAL);
}

EInOutError EInOutError::ReadBeyondEnd(const std::string& fileName)
{
    return EInOutError("Read beyond end of file", fileName, 38);
}

std::string PathInFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

TFile::TFile(TFile&& other) noexcept : Fd(other.Fd), FileName(std::move(other.FileName))
{
    other.Fd = -1;
}

TFile& TFile::operator=(TFile&& other) noexcept
{
    if (this != &other) {
        // The descriptor this object already holds is closed before it takes over the other's, so
        // that descriptor does not leak.
        if (Fd >= 0)
            ::close(Fd);
        Fd = other.Fd;
        FileName = std::move(other.FileName);
        other.Fd = -1;
    }
    return *this;
}

TFile::~TFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

TFile TFile::OpenRead(const std::string& fileName)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer; with it, the
    // open returns at once and the check below refuses the FIFO.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EInOutError::FromErrno(errno, fileName);
    // The `TFile` is built before the checks, so an exception thrown by any of them closes the
    // descriptor through the destructor.
    TFile file(fd, fileName);
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        throw EInOutError::FromErrno(errno, fileName);
    if (S_ISDIR(info.st_mode))
        throw EInOutError::FromErrno(EISDIR, fileName);
    if (!S_ISREG(info.st_mode))
        throw EInOutError::NotARegularFile(info.st_mode, fileName);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

TFile TFile::OpenStream(const std::string& fileName)
{
    // Without O_NONBLOCK, a FIFO here waits for a writer, as a stream should.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError::FromErrno(errno, fileName);
    TFile file(fd, fileName);
    struct stat info{};
    // A failed `fstat` is not raised here; only a folder is refused.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        throw EInOutError::FromErrno(EISDIR, fileName);
    return file;
}

TFile TFile::Create(const std::string& fileName)
{
    // O_TRUNC empties an existing file; a new one gets 0666 less the umask.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EInOutError::FromErrno(errno, fileName);
    return TFile(fd, fileName);
}

size_t TFile::Read(void* buffer, size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(Fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError::FromErrno(errno, FileName);
        }
        // A zero-byte read means end of file, so the loop returns the shorter count instead of
        // spinning.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void TFile::ReadExact(void* buffer, size_t count)
{
    if (Read(buffer, count) != count)
        throw EInOutError::ReadBeyondEnd(FileName);
}

size_t TFile::Write(const void* buffer, size_t count)
{
    return WriteToDescriptor(Fd, buffer, count, FileName);
}

size_t WriteToDescriptor(int fd, const void* buffer, size_t count, const std::string& fileName)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError::FromErrno(errno, fileName);
        }
        // A zero-byte write is treated as the system taking no more, and the short count is
        // returned to the caller.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

const TFileWriter& SystemWriter()
{
    // Built once, on first use, and shared by every caller.
    static const TFileWriter writer = WriteToDescriptor;
    return writer;
}

void TFile::Seek(int64_t offset)
{
    // A pipe or other stream cannot seek, and the resulting error is raised.
    if (::lseek(Fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        throw EInOutError::FromErrno(errno, FileName);
}

int64_t TFile::Position() const
{
    off_t at = ::lseek(Fd, 0, SEEK_CUR);
    if (at < 0)
        throw EInOutError::FromErrno(errno, FileName);
    return at;
}

int64_t TFile::Size() const
{
    struct stat info{};
    if (::fstat(Fd, &info) != 0)
        throw EInOutError::FromErrno(errno, FileName);
    return info.st_size;
}

bool TFile::IsRegular() const
{
    struct stat info{};
    // A failed `fstat` counts as not regular instead of raising.
    return ::fstat(Fd, &info) == 0 && S_ISREG(info.st_mode);
}

void TFile::Sync()
{
    if (::fsync(Fd) != 0)
        throw EInOutError::FromErrno(errno, FileName);
}

void TFile::Close()
{
    if (Fd < 0)
        return;
    int fd = Fd;
    // The descriptor is cleared before `close`, so a failed close is not attempted again by the
    // destructor, and a second `Close` returns at once.
    Fd = -1;
    if (::close(fd) != 0)
        throw EInOutError::FromErrno(errno, FileName);
}
