// `radiosity bake`: the create command without a window. Computes the
// lightmaps in a headless context, writes light0.bmp .. light<N-1>.bmp into the
// out folder and, when asked, a preview picture of the lit room.
#pragma once

#include "app/cli.h"

#include <ostream>

// Progress, the seed, notices and errors go to `err` (a bar redrawn in place
// when `err` is std::cerr on a terminal, plain lines otherwise). Returns the
// exit status: 0 on success, 1 with "radiosity: <file>: <message>" on a file
// error or when a result cannot be written.
int RunBake(const BakeOptions& options, std::ostream& err);
