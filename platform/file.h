// A small file layer over POSIX calls. Every failure of the system raises
// EInOutError, whose message is one of the program's fixed texts and which
// carries the file's name separately for callers that want to show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

class EInOutError : public std::runtime_error {
public:
    EInOutError(const std::string& message, std::string fileName, int code)
        : std::runtime_error(message), FileName(std::move(fileName)), Code(code) {}

    // The message for a system error number: the program's own text ("File
    // not found", "File access denied", "I/O error <n>"), followed by the
    // system's words in parentheses where they say more than that text:
    // "I/O error 28 (No space left on device)", "File access denied
    // (Read-only file system)"; not after ENOENT and EACCES, whose words the
    // text already says.
    static EInOutError FromErrno(int err, const std::string& fileName);
    // A FIFO, device or socket where a file was to be read ("Not a regular
    // file (a FIFO)"): reading one could wait for ever.
    static EInOutError NotARegularFile(unsigned fileMode, const std::string& fileName);
    // A file too short for what must be in it.
    static EInOutError ReadBeyondEnd(const std::string& fileName);

    std::string FileName;
    int Code;  // the system error number, or 38 for a read beyond the end
};

// `name` inside `folder`; just `name` when the folder is "" (the working
// directory).
std::string PathInFolder(const std::string& folder, const std::string& name);

// Writes up to `count` bytes to an open descriptor, retrying interrupted and
// partial writes; returns how many were written (fewer only when the system
// takes no more). Raises EInOutError for `fileName` on a system error.
size_t WriteToDescriptor(int fd, const void* buffer, size_t count, const std::string& fileName);

// What hands a file's bytes to the system, with WriteToDescriptor's
// contract. The program writes through SystemWriter(); a test passes a writer
// of its own to meet a full disk or a signal at a byte of its choice.
using TFileWriter = std::function<size_t(int fd, const void* buffer, size_t count, const std::string& fileName)>;
const TFileWriter& SystemWriter();

// An open file; closed exactly once, by Close() or by the destructor.
class TFile {
public:
    TFile() = default;
    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    ~TFile();

    // Opens an existing regular file for reading only. A folder raises
    // "I/O error 21 (Is a directory)"; a FIFO, device or socket raises "Not a
    // regular file" at once, without waiting for a writer.
    static TFile OpenRead(const std::string& fileName);
    // Opens an existing file, a pipe or another stream for reading only (a
    // room file may come through a shell's process substitution); a folder
    // is refused as by OpenRead.
    static TFile OpenStream(const std::string& fileName);
    // Creates a file for writing, replacing an existing one.
    static TFile Create(const std::string& fileName);

    // Reads up to `count` bytes; returns how many were read (fewer only at
    // the end of the file).
    size_t Read(void* buffer, size_t count);
    // Reads exactly `count` bytes or raises "Read beyond end of file".
    void ReadExact(void* buffer, size_t count);
    // Writes up to `count` bytes; returns how many were written.
    size_t Write(const void* buffer, size_t count);
    // Moves to an absolute offset.
    void Seek(int64_t offset);
    int64_t Position() const;
    int64_t Size() const;
    // A regular file, whose Size() is what there is to read (a pipe's is not).
    bool IsRegular() const;
    // Flushes written data to the disk.
    void Sync();
    void Close();

    bool IsOpen() const { return Fd >= 0; }
    const std::string& Name() const { return FileName; }

private:
    TFile(int fd, std::string fileName) : Fd(fd), FileName(std::move(fileName)) {}

    int Fd = -1;
    std::string FileName;
};
