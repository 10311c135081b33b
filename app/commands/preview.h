// A picture of the lit room as the window shows it, made without a window:
// the window's camera and projection, the room turned by a given angle.
#pragma once

#include "platform/atomic_file.h"
#include "scene/room.h"

#include <cstdint>
#include <string>
#include <vector>

// The size of the window's drawing panel when the window opens: the window
// is laid out around it (app/window/form_layout.h).
constexpr int PreviewWidth = 485;
constexpr int PreviewHeight = 447;

// Draws the room into an off-screen target of PreviewWidth x PreviewHeight,
// turned by `angleDegrees` about the vertical axis, and returns its pixels as
// RGBA rows, bottom row first. Needs a current context; the framebuffer,
// viewport and matrices in force are set again afterwards.
std::vector<uint8_t> RenderPreview(const TRoom& room, float angleDegrees);

// Encodes RGBA rows (bottom row first) of width x height as PNG bytes.
// Raises std::runtime_error when libpng refuses.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgbaBottomUp, int width, int height);

// The kinds a preview may be written as, for messages and early checks.
bool IsPreviewKind(const std::string& fileName);
std::string PreviewEndings();

// Renders the preview and adds it to `set` as `fileName`, of the kind its
// name asks for (PNG, BMP or TGA: image/image_file.h); the set puts it in
// place with its other files. False, adding nothing, for a name of another
// kind. File errors raise EInOutError.
bool WritePreview(TAtomicFileSet& set, const TRoom& room, const std::string& fileName, float angleDegrees);
