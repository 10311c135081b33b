#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

EInOutError EInOutError::FromErrno(int err, const std::string& fileName)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return EInOutError("File not found", fileName, err);
    case EACCES:
    case EPERM:
    case EROFS:
        return EInOutError("File access denied", fileName, err);
    default:
        return EInOutError("I/O error " + std::to_string(err), fileName, err);
    }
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
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError::FromErrno(errno, fileName);
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw EInOutError::FromErrno(EISDIR, fileName);
    }
    return TFile(fd, fileName);
}

TFile TFile::Create(const std::string& fileName)
{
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
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void TFile::Seek(int64_t offset)
{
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
    Fd = -1;
    if (::close(fd) != 0)
        throw EInOutError::FromErrno(errno, FileName);
}
