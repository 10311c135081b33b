// `radiosity bake`: the create command without a window. Computes the
// lightmaps in a headless context, writes light0.bmp .. light<N-1>.bmp into the
// out folder and, when asked, a preview picture of the lit room.
#pragma once

#include "app/commands/cli.h"
#include "platform/file.h"

#include <ostream>

// Progress, the seed, notices and errors go to `err` (a bar redrawn in place
// when `err` is std::cerr on a terminal, plain lines otherwise). Returns the
// exit status: 0 on success, 1 with "radiosity: <file>: <message>" on a file
// error or when a result cannot be written.
//
// Every output (the light files, the preview, the glTF file) is checked
// before the computation: a name of a kind the bake does not write, a
// missing folder or one that takes no file stops it before any probe. The
// outputs are then written as one set (platform/atomic_file.h), their bytes
// handed to the system by `writer`: all of them replace the old files, or on
// a failure or a signal none does.
int RunBake(const BakeOptions& options, std::ostream& err, const TFileWriter& writer = SystemWriter());
