// A picture of the lit room as the window shows it, made without a window:
// the window's camera and projection, the room turned by a given angle.
#pragma once

#include "app/form_layout.h"
#include "scene/room.h"

#include <cstdint>
#include <string>
#include <vector>

// The size of the window's drawing panel when the window opens.
constexpr int PreviewWidth = layout::DrawWidth;
constexpr int PreviewHeight = layout::DrawHeight;

// Draws the room into an off-screen target of PreviewWidth x PreviewHeight,
// turned by `angleDegrees` about the vertical axis, and returns its pixels as
// RGBA rows, bottom row first. Needs a current context; the framebuffer,
// viewport and matrices in force are set again afterwards.
std::vector<uint8_t> RenderPreview(const TRoom& room, float angleDegrees);

// Encodes RGBA rows (bottom row first) of width x height as PNG bytes.
// Raises std::runtime_error when libpng refuses.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgbaBottomUp, int width, int height);

// Renders the preview and writes it to `fileName`: PNG for a name ending in
// .png, otherwise BMP or TGA by the last three letters, upper or lower case.
// False for a name of no known kind. File errors raise EInOutError; a PNG is
// written beside the name first and moved over it only when complete.
bool SavePreview(const TRoom& room, const std::string& fileName, float angleDegrees);
