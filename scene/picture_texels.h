// The texels of a room's picture as its GL texture holds them after the
// upload (scene/room_textures.h), computed from the pixels without the GL:
// what every drawing that samples the picture on the CPU reads.
#pragma once

#include "image/texture_image.h"
#include "raster/texels.h"
#include "scene/room_plan.h"

// The picture itself where GLU keeps its size, otherwise the picture scaled
// as GLU scales it (image/texture_level.h), going on past the edges as
// `wrap` says, the same both ways.
TTexels PictureTexels(const TTextureImage& image, TTextureWrap wrap);
