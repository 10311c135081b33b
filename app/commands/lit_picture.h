// A quad's lit colour as one picture: its surface picture times its
// lightmap, texel by texel, as the room renderer's second pass multiplies the
// lightmap over the surface in the framebuffer. Plain CPU work on texels, no
// OpenGL, so that a program without the renderer can show the same colour
// with one texture.
#pragma once

#include "image/texture_image.h"

#include <array>
#include <cstdint>

// What a GL_LINEAR, GL_CLAMP_TO_EDGE texture lookup of `picture` gives at
// texture coordinate (s, t), rounded to 8 bits a channel as an RGBA8 texture
// delivers it. s runs along the rows (0 at the left edge of column 0, 1 at
// the right edge of the last column), t across them (0 at the outer edge of
// row 0). Needs pixels.
std::array<uint8_t, 4> SampleLinear(const TTextureImage& picture, double s, double t);

// One 8-bit channel times another as the GL's blend (GL_ZERO, GL_SRC_COLOR)
// forms it in an 8-bit framebuffer: round(a * b / 255).
uint8_t MultiplyChannels(uint8_t a, uint8_t b);

// The lit picture of a quad: as wide as the wider of the two pictures and as
// high as the higher. Each texel is the product of the surface and the
// lightmap, each sampled at the texel's centre with SampleLinear; alpha is
// 255. Row 0 lies at t = 0, as in both pictures. Both need pixels.
TTextureImage LitPicture(const TTextureImage& surface, const TTextureImage& lightmap);
