// A quad's lit colour as one picture: its surface picture times its
// lightmap, texel by texel, as the room renderer's second pass multiplies the
// lightmap over the surface in the framebuffer. Plain CPU work on texels with
// the GL's own arithmetic (raster/gl_arithmetic.h: its 8-bit linear filter,
// clamped to the edge, and its blend), no OpenGL, so that a program without
// the renderer can show the same colour with one texture.
#pragma once

#include "image/texture_image.h"

// The lit picture of a quad: as wide as the wider of the two pictures and as
// high as the higher. Each texel is the blend of the surface and the
// lightmap, each filtered as the GL filters it at the texel's centre; alpha
// is 255. Row 0 lies at t = 0, as in both pictures. Both need pixels.
TTextureImage LitPicture(const TTextureImage& surface, const TTextureImage& lightmap);
