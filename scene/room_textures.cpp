#include "scene/room_textures.h"

#include "image/texture_level.h"
#include "platform/gl.h"

#include <cstring>
#include <vector>

void UploadPicture(GlName& texture, const TTextureImage& picture, TTextureWrap wrap)
{
    if (!picture.Pixels)
        return;
    // The old texture goes before the new one is made.
    texture = GlName();
    texture = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, texture.Name);
    const GLint mode = wrap == TTextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    // Both filters linear: only level 0 is ever read.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (UploadKeepsPicture(picture.Width, picture.Height)) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, picture.Width, picture.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                          picture.Pixels.get());
        return;
    }
    // GLU's scaling reads up to one texel past the picture's end (with a
    // weight of 0 or of rounding size, image/texture_level.cpp): it gets a
    // copy followed by a texel of zeros, so it reads nothing outside a
    // buffer and always the same bytes.
    const size_t bytes = static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * 4;
    std::vector<uint8_t> padded(bytes + 4, 0);
    std::memcpy(padded.data(), picture.Pixels.get(), bytes);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, picture.Width, picture.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                      padded.data());
}

void UploadRoomTextures(const TRoom& room, TRoomTextures& textures)
{
    UploadLightmapTextures(room, textures);
    textures.Surfaces.resize(room.SurfaceTextures.size());
    for (size_t slot = 0; slot < room.SurfaceTextures.size(); ++slot)
        UploadPicture(textures.Surfaces[slot], room.SurfaceTextures[slot], room.SurfaceWraps[slot]);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
}

void UploadLightmapTextures(const TRoom& room, TRoomTextures& textures)
{
    textures.Lightmaps.resize(room.Lightmaps.size());
    for (size_t i = 0; i < room.Lightmaps.size(); ++i)
        UploadPicture(textures.Lightmaps[i], room.Lightmaps[i], TTextureWrap::ClampToEdge);
}
