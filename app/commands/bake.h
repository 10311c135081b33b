// `radiosity bake`: the create command without a window. Computes the
// lightmaps, writes light0.bmp .. light<N-1>.bmp into the out folder and,
// when asked, a preview picture and the glTF file of the lit room.
//
// On the cpu path the bake needs no GL at all: the room is built from its
// pictures' pixels (LoadRoom) and lit by GatherLight. The GL is started for
// the preview, for the gl and reference paths, and, where no path is asked
// for, to see whether it is a software renderer (then the cpu path draws);
// where it cannot start, the cpu path draws, and a preview is refused before
// the computation.
#pragma once

#include "app/commands/cli.h"
#include "platform/file.h"
#include "solver/light_passes.h"
#include "solver/probe_path.h"

#include <cstdint>
#include <ostream>

// What a bake across processes adds to the bake of one process
// (app/commands/bake_processes.h gives it).
class TBakeTeam {
public:
    virtual ~TBakeTeam() = default;
    // Whether this process writes the results (the first one only): it
    // alone checks, locks and writes the outputs and prints the progress.
    virtual bool WritesResults() const = 0;
    // The first process's seed and probe path, on every process.
    virtual void AgreeOnStart(uint32_t& seed, TProbePath& path) = 0;
    // Compares this process's digest of its inputs (app/commands/inputs_digest.h)
    // with every other's; raises, naming the first that differs, where
    // they do not all hold the first process's.
    virtual void CheckSameInputs(uint64_t digest) = 0;
    // The processes that share the passes.
    virtual TPassShare& Share() = 0;
    // The results are being written, and then all have taken their names
    // (`written`), or none has and their temporaries are gone.
    virtual void Writing() = 0;
    virtual void WritingEnded(bool written) = 0;
};

// Progress, the seed, notices and errors go to `err` (a bar redrawn in place
// when `err` is std::cerr on a terminal, plain lines otherwise). Returns the
// exit status: 0 on success, 1 with "radiosity: <file>: <message>" on a file
// error or when a result cannot be written.
//
// Every output (the light files, the preview, the glTF file) is checked
// before the computation: a name of a kind the bake does not write, a
// missing folder or one that takes no file, an output that is an input or
// another output stops it before any probe. The out folder is locked for the
// whole bake (platform/folder_lock.h): a second bake into it ends at once
// with status 1, naming the process that holds it. The outputs are then
// written as one set (platform/atomic_file.h), their bytes handed to the
// system by `writer`: all of them replace the old files, or on a failure or
// a signal none does.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the bake at its next batch of
// probes: it says what the out folder holds, removes the folders it made,
// and then ends by the signal.
int RunBake(const BakeOptions& options, std::ostream& err, const TFileWriter& writer = SystemWriter(),
            TBakeTeam* team = nullptr);
