// The GL's textures of a room's pictures, owned by whoever draws the room
// with the GL (the window, the preview, the GL probe paths): made from the
// pictures' pixels, which the room holds, and made again when those change.
// Each needs the context that made it to be current when it is made, used
// and released.
#pragma once

#include "image/texture_image.h"
#include "platform/gl_objects.h"
#include "scene/room.h"

#include <vector>

// Makes a new texture from the picture's pixels, with mipmaps and linear
// filters, and puts it in `texture` (the texture it held is deleted first);
// a picture without pixels makes none, and `texture` keeps what it held. The
// new texture is left bound.
void UploadPicture(GlName& texture, const TTextureImage& picture, TTextureWrap wrap);

// The textures of one room: a surface texture per surface slot and a
// texture per lightmap. A name of 0: none made (a picture the reader
// refused); its face is then drawn with the texture bound before it.
struct TRoomTextures {
    std::vector<GlName> Surfaces;
    std::vector<GlName> Lightmaps;
};

// Textures for every picture of the room (those without pixels keep the
// texture they had, or none), then texturing and culling enabled, as the
// room renderer expects them.
void UploadRoomTextures(const TRoom& room, TRoomTextures& textures);
// The lightmaps' textures alone, after their pixels changed.
void UploadLightmapTextures(const TRoom& room, TRoomTextures& textures);
