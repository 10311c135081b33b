// `radiosity convert IN OUT`: moves a picture between the BMP and TGA forms
// (a lightmap for another program, a texture from one), each file's kind
// chosen by its name as everywhere in the program.
#pragma once

#include "app/commands/cli.h"

#include <ostream>

// Reads options.InFile and writes options.OutFile. Returns the exit status:
// 0 when the output was written (nothing printed); 1 with one line
// "radiosity: FILE: <what went wrong>" on `err` otherwise. An output that
// cannot be written leaves an existing file of that name as it was.
int RunConvert(const ConvertOptions& options, std::ostream& err);
