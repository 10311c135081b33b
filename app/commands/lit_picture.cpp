#include "app/commands/lit_picture.h"

#include "raster/gl_arithmetic.h"
#include "raster/texels.h"

#include <algorithm>
#include <cstring>

TTextureImage LitPicture(const TTextureImage& surface, const TTextureImage& lightmap)
{
    TTextureImage lit;
    lit.Width = std::max(surface.Width, lightmap.Width);
    lit.Height = std::max(surface.Height, lightmap.Height);
    lit.BitsPerPixel = 32;
    AllocPixels(lit);
    const TTexels colours = MakeTexels(surface.Width, surface.Height, surface.Pixels.get());
    const TTexels light = MakeTexels(lightmap.Width, lightmap.Height, lightmap.Pixels.get());
    uint8_t* out = lit.Pixels.get();
    for (int32_t row = 0; row < lit.Height; ++row) {
        const auto t = static_cast<float>((row + 0.5) / lit.Height);
        for (int32_t column = 0; column < lit.Width; ++column) {
            const auto s = static_cast<float>((column + 0.5) / lit.Width);
            const uint32_t opaque = 0xffu << 24;
            const uint32_t texel = MultiplyColours(SampleLinear(colours, s, t), SampleLinear(light, s, t)) | opaque;
            std::memcpy(out, &texel, 4);
            out += 4;
        }
    }
    return lit;
}
