#include "platform/folder_lock.h"

#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The process holding a lock on the file of `info`, from the system's list
// of locks ("1: FLOCK  ADVISORY  WRITE 4242 08:01:393228 0 EOF"; a waiter's
// line has "->" after its number). 0 where none is listed.
pid_t LockHolder(const struct stat& info)
{
    std::ifstream locks("/proc/locks");
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, mode, access, file;
        long pid = 0;
        if (!(words >> number >> kind) || kind == "->")
            continue;
        if (words >> mode >> access >> pid >> file && kind == "FLOCK" && file == device)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

// A process's command line, its words joined by spaces.
std::string CommandOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string command;
    for (char c; file.get(c);)
        command += c == '\0' ? ' ' : c;
    while (!command.empty() && command.back() == ' ')
        command.pop_back();
    return command;
}

std::string InUseText(const std::string& folder, pid_t holder, const std::string& holderCommand)
{
    std::string by = "another process";
    if (holder > 0)
        by = "process " + std::to_string(holder) + (holderCommand.empty() ? "" : " (" + holderCommand + ")");
    return (folder.empty() ? std::string(".") : folder) + ": " + by +
           " is writing its files into this folder; wait until it has ended, or write into another folder";
}

}  // namespace

EFolderInUse::EFolderInUse(const std::string& folder, pid_t holder, const std::string& holderCommand)
    : std::runtime_error(InUseText(folder, holder, holderCommand)), Folder(folder), Holder(holder),
      HolderCommand(holderCommand)
{
}

TFolderLock::TFolderLock(const std::string& folder)
{
    const std::string path = folder.empty() ? "." : folder;
    Fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        throw EInOutError::FromErrno(errno, folder);
    if (::flock(Fd, LOCK_EX | LOCK_NB) == 0)
        return;
    const int err = errno;
    if (err != EWOULDBLOCK) {
        // No locks on this file system (some network ones): written as
        // before, without.
        ::close(Fd);
        Fd = -1;
        return;
    }
    struct stat info{};
    const pid_t holder = ::fstat(Fd, &info) == 0 ? LockHolder(info) : 0;
    ::close(Fd);
    Fd = -1;
    throw EFolderInUse(folder, holder, holder > 0 ? CommandOf(holder) : "");
}

TFolderLock::TFolderLock(TFolderLock&& other) noexcept : Fd(other.Fd)
{
    other.Fd = -1;
}

TFolderLock& TFolderLock::operator=(TFolderLock&& other) noexcept
{
    if (this != &other) {
        if (Fd >= 0)
            ::close(Fd);
        Fd = other.Fd;
        other.Fd = -1;
    }
    return *this;
}

TFolderLock::~TFolderLock()
{
    // Closing the folder gives the lock back.
    if (Fd >= 0)
        ::close(Fd);
}
