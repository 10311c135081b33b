/*
 * Computes on the CPU the texels a picture's texture holds: the pixels themselves when
 * UploadKeepsPicture accepts the size, otherwise the rescaled level that UploadedLevel fills in.
 */
#include "scene/picture_texels.h"

#include "image/texture_level.h"

#include <vector>

namespace {

TWrap WrapOf(TTextureWrap wrap)
{
    return wrap == TTextureWrap::Repeat ? TWrap::Repeat : TWrap::ClampToEdge;
}

}  // namespace

TTexels PictureTexels(const TTextureImage& image, TTextureWrap wrap)
{
    // One wrap mode serves both texture directions.
    const TWrap wrapS = WrapOf(wrap), wrapT = WrapOf(wrap);
    if (UploadKeepsPicture(image.Width, image.Height))
        return MakeTexels(image.Width, image.Height, image.Pixels.get(), wrapS, wrapT);
    std::vector<uint8_t> level;
    TLevelSize size;
    UploadedLevel(image.Width, image.Height, image.Pixels.get(), level, size);
    return MakeTexels(size.Width, size.Height, level.data(), wrapS, wrapT);
}
