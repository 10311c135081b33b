// A lock on the folder a set of files is written into, so that two
// programs never write their sets into one folder at once (their files
// would mix). It is the system's lock on the folder itself (flock), so it
// leaves no file behind and goes with the process that holds it, however
// that process ends. The lock is advisory: it keeps out those that ask for
// it, every bake and every Save of this program.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>

// The folder is held by another process (or another lock of this one).
struct EFolderInUse : std::runtime_error {
    EFolderInUse(const std::string& folder, pid_t holder, const std::string& holderCommand);

    std::string Folder;
    pid_t Holder = 0;           // 0 where it cannot be told
    std::string HolderCommand;  // its command line, words joined by spaces; "" where it cannot be told
};

class TFolderLock {
public:
    TFolderLock() = default;
    // Takes the lock on `folder` ("" = the working folder) without waiting.
    // Raises EFolderInUse, naming the holder, where another holds it, and
    // the file layer's error where the folder cannot be opened. A file
    // system that keeps no such locks is written without one.
    explicit TFolderLock(const std::string& folder);
    TFolderLock(TFolderLock&& other) noexcept;
    TFolderLock& operator=(TFolderLock&& other) noexcept;
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;
    ~TFolderLock();

private:
    int Fd = -1;
};
