// Writing a file so that it is replaced whole or not at all. The bytes go to a
// temporary file in the target's folder, which takes the target's name only
// after every byte has been written and flushed to the disk; a write that
// fails midway leaves the old file as it was and no temporary file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TAtomicFile {
public:
    TAtomicFile() = default;
    TAtomicFile(TAtomicFile&& other) noexcept;
    TAtomicFile& operator=(TAtomicFile&& other) noexcept;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    // Removes the temporary file unless Commit() has renamed it.
    ~TAtomicFile();

    // Starts the replacement of `fileName`. Raises the file layer's error
    // ("File access denied" and the others) when an existing target may not
    // be written or the folder takes no new file; nothing is changed then.
    static TAtomicFile Create(const std::string& fileName);

    // Writes up to `count` bytes; returns how many were written.
    size_t Write(const void* buffer, size_t count);
    // Flushes the bytes to the disk and renames the temporary file over the
    // target. Until this returns, the target is untouched.
    void Commit();

    const std::string& Name() const { return FileName; }
    const std::string& TempName() const { return TempFileName; }

private:
    void Discard() noexcept;

    int Fd = -1;
    std::string FileName;      // as the caller gave it, for error messages
    std::string TargetName;    // the file that is replaced (a symbolic link resolved)
    std::string TempFileName;  // "" once renamed or removed
    int64_t Written = 0;
};

// Writes `bytes` as the whole of `fileName` through a TAtomicFile, so that
// a failed write never leaves a broken file where a good one stood. Raises
// the file layer's errors; a disk that takes fewer bytes raises "I/O error 28".
void WriteWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes);

// Test hook that stands in for a full disk: after `FailAfterBytes` bytes of
// one file, a write raises "I/O error 28" (no space left), or with
// `ShortWrite` comes back short, as a writer without errors would see it.
// -1 (the default) turns it off.
struct TAtomicWriteFault {
    int64_t FailAfterBytes = -1;
    bool ShortWrite = false;
};
extern TAtomicWriteFault AtomicWriteFault;
