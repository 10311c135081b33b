// Writers for the file layer (platform/file.h's TFileWriter) that meet the
// faults a test needs at a byte of its choice, through the same path the
// program's files take.
#pragma once

#include "platform/file.h"

#include <cstdint>

// A full disk: each file takes `bytesPerFile` bytes, then a write raises "I/O
// error 28 (No space left on device)", or with `shortWrite` comes back short,
// as a writer without errors would see it. With `firstFullFile`, the files
// before that one (counted from 0, in the order first written) take all
// their bytes: the disk fills up in the middle of a set.
TFileWriter FullDiskWriter(int64_t bytesPerFile, bool shortWrite = false, int firstFullFile = 0);

// Writes as the system does, but sends this process `signal` when the
// `fileNumber`-th file (counted from 0, in the order first written) gets its
// first bytes: a user's Ctrl-C in the middle of a save. The signal goes to
// the process, as a terminal's does, for any of its threads to take.
TFileWriter SignalingWriter(int fileNumber, int signal);
