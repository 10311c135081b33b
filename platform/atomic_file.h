// Writing files so that each is replaced whole or not at all, and a set of
// files that belong together all or none. The bytes go to a temporary file in
// the target's folder, which takes the target's name only after every byte
// has been written and flushed to the disk; a write that fails midway leaves
// the old file as it was and no temporary file behind.
#pragma once

#include "platform/file.h"
#include "platform/held_signals.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class TAtomicFile {
public:
    TAtomicFile() = default;
    TAtomicFile(TAtomicFile&& other) noexcept;
    TAtomicFile& operator=(TAtomicFile&& other) noexcept;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    // Removes the temporary file unless it has been put in place.
    ~TAtomicFile();

    // Starts the replacement of `fileName`, its bytes handed to the system by
    // `writer`. Raises what CheckReplaceable raises; nothing is changed then.
    static TAtomicFile Create(const std::string& fileName, const TFileWriter& writer = SystemWriter());

    // Writes up to `count` bytes; returns how many were written.
    size_t Write(const void* buffer, size_t count);
    // Flushes the bytes to the disk, then renames the temporary file over the
    // target: Finish, then PutInPlace. Until this returns, the target is
    // untouched.
    void Commit();
    // The steps of Commit, for a set of files that are all finished before
    // any is put in place: the bytes flushed and the file closed (Close
    // alone where the set flushes the whole file system at once), then the
    // rename (whose folder the set then makes durable, once for all its
    // files).
    void Finish();
    void Close();
    void PutInPlace();

    const std::string& Name() const { return FileName; }
    // The file that is replaced (a symbolic link resolved).
    const std::string& Target() const { return TargetName; }
    const std::string& TempName() const { return TempFileName; }

private:
    void Discard() noexcept;

    int Fd = -1;
    std::string FileName;      // as the caller gave it, for error messages
    std::string TargetName;    // the file that is replaced (a symbolic link resolved)
    std::string TempFileName;  // "" once renamed or removed
    TFileWriter Writer;
};

// Raises the file layer's error that TAtomicFile::Create would raise for
// `fileName`, leaving nothing behind: a missing folder ("File not found"), a
// folder that takes no new file or a target that may not be written ("File
// access denied"), a folder where the file would be ("I/O error 21 (Is a
// directory)"), a name too long for its temporary ("I/O error 36 (File name
// too long)"). It makes the temporary the write will need and removes it
// again. A command checks its outputs so before a long computation.
void CheckReplaceable(const std::string& fileName);

// The file a replacement of `fileName` replaces (a symbolic link followed
// to the file it names), as an absolute path without links or dots: two
// names of one file give the same. Two outputs of one set, or an output and
// an input, that give the same would overwrite each other.
std::string ReplacedFile(const std::string& fileName);

// Files that belong together (the light files of a room, and what a bake
// writes with them), replaced all together or not at all. Each is written to
// a temporary beside its target; Commit flushes them all, each file system
// once (thousands of files each flushed alone take seconds), then renames
// them all. A failure before the renames leaves every old file and no
// temporary.
//
// From the set's making to its end, SIGINT, SIGTERM, SIGHUP and SIGQUIT wait
// (platform/held_signals.h), whichever thread of the process the system
// hands them to: one that comes while the files are written makes the next
// Add, or Commit, raise "I/O error 4 (Interrupted system call)" before any
// rename, and takes its effect (the process ends) once the temporaries are
// gone. One that comes
// during the renames waits until the whole set is in place. A file size
// limit (ulimit -f) fails the write it stops as a full disk does.
class TAtomicFileSet {
public:
    explicit TAtomicFileSet(TFileWriter writer = SystemWriter());
    ~TAtomicFileSet();
    TAtomicFileSet(const TAtomicFileSet&) = delete;
    TAtomicFileSet& operator=(const TAtomicFileSet&) = delete;

    // Starts the replacement of one more file (see TAtomicFile::Create).
    // The file stays where it is while the set lives.
    TAtomicFile& Add(const std::string& fileName);
    // Puts every file in place, or raises, leaving every old file.
    void Commit();

private:
    THeldSignals Held;  // made first, ended last
    TFileWriter Writer;
    std::deque<TAtomicFile> Files;
};

// Writes `bytes` as the whole of `fileName` through a set of one file, so
// that a failed write never leaves a broken file where a good one stood.
// Raises the file layer's errors; a disk that takes fewer bytes raises "I/O
// error 28 (No space left on device)".
void WriteWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes,
                    const TFileWriter& writer = SystemWriter());
// The same into a file of a set.
void WriteWhole(TAtomicFile& file, const std::vector<uint8_t>& bytes);
