// `radiosity export`: the lit room of saved light files as a glTF asset,
// without a computation and without the GL. Builds the room from its
// pictures' pixels as the bake does, reads the light files as the window's
// Load does, places the lamps as the bake's --lamp-at, then writes the asset
// (app/commands/gltf_export.h).
#pragma once

#include "app/commands/cli.h"
#include "platform/file.h"

#include <ostream>

// Errors go to `err` as "radiosity: <file>: <message>". Returns 0 when the
// asset is written; 1, writing nothing, when the room file is refused, a
// scene picture or a light file is missing or unreadable, a light file is
// not a picture the program reads, or the asset cannot be written (the old
// file is then kept).
// The asset's bytes are handed to the system by `writer`.
int RunExport(const ExportOptions& options, std::ostream& err, const TFileWriter& writer = SystemWriter());
