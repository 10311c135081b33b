#include "solver/lightmap_copies.h"

#include "raster/gl_arithmetic.h"

#include <algorithm>

namespace {

// Where copy texel m of a row samples the lightmap row, as the GL's filter
// takes a position (FilterTap, clamped to the edge): the centre of copy
// texel m lies (2m + 1) / (2 factor) of a texel past the row's start, which
// is (2m + 1) FilterHalf / factor - FilterHalf filter steps past the centre
// of texel 0; the position taken is one step after it for even m, before it
// for odd m (see the header).
std::vector<TFilterTap> Taps(int size, int factor)
{
    std::vector<TFilterTap> taps(static_cast<size_t>(size) * factor);
    for (int m = 0; m < size * factor; ++m) {
        int position = FilterHalf * (2 * m + 1) / factor - FilterHalf;
        if (factor > 1)
            position += m % 2 == 0 ? 1 : -1;
        taps[static_cast<size_t>(m)] = FilterTap(position, size, TWrap::ClampToEdge);
    }
    return taps;
}

uint8_t Lerp(int a, int b, uint32_t weight)
{
    return static_cast<uint8_t>(LerpByte(a, b, static_cast<int32_t>(weight)));
}

GlName MakeCopyTexture()
{
    GlName texture = MakeTexture();
    glBindTexture(GL_TEXTURE_2D, texture.Name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Makes the copy of lightmap i from its texture; false when it keeps the
// GL's filter.
bool CopyOne(TLightmapCopies& copies, size_t i, GLuint source)
{
    int width = 0, height = 0;
    TextureLevelSize(source, width, height);
    const int factor = CopyFactor(width, height);
    if (factor == 0 || width < 1 || height < 1)
        return false;
    ReadTextureLevel(source, width, height, copies.Level);
    const int copyWidth = width * factor, copyHeight = height * factor;
    copies.Resampled.resize(static_cast<size_t>(copyWidth) * copyHeight * 4);
    ResampleLevel(copies.Level.data(), width, height, factor, copies.Resampled.data());
    if (!copies.Copies[i].Name)
        copies.Copies[i] = MakeCopyTexture();
    glBindTexture(GL_TEXTURE_2D, copies.Copies[i].Name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, copyWidth, copyHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 copies.Resampled.data());
    return true;
}

}  // namespace

int CopyFactor(int width, int height)
{
    const int side = std::max(width, height);
    if (side > MaxCopiedSide)
        return 0;
    int factor = 1;
    while (factor < MaxCopyFactor && 2 * factor * side <= CopySide)
        factor *= 2;
    return factor;
}

void ResampleLevel(const uint8_t* texels, int width, int height, int factor, uint8_t* copy)
{
    const std::vector<TFilterTap> across = Taps(width, factor), up = Taps(height, factor);
    const size_t rowBytes = static_cast<size_t>(width) * 4, copyRow = across.size() * 4;
    // Each lightmap row filtered across once, as the GL does first.
    std::vector<uint8_t> rows(static_cast<size_t>(height) * copyRow);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = texels + y * rowBytes;
        uint8_t* out = rows.data() + y * copyRow;
        for (const TFilterTap& u : across) {
            const uint8_t* a = row + u.Low * 4;
            const uint8_t* b = row + u.High * 4;
            for (int c = 0; c < 4; ++c)
                *out++ = Lerp(a[c], b[c], u.Weight);
        }
    }
    uint8_t* out = copy;
    for (const TFilterTap& v : up) {
        const uint8_t* low = rows.data() + v.Low * copyRow;
        const uint8_t* high = rows.data() + v.High * copyRow;
        for (size_t k = 0; k < copyRow; ++k)
            *out++ = Lerp(low[k], high[k], v.Weight);
    }
}

void UpdateLightmapCopies(TLightmapCopies& copies, const TRoom& room, const TRoomTextures& textures)
{
    const size_t count = room.Lightmaps.size();
    copies.Sources.assign(count, 0);
    copies.Copies.resize(count);
    glActiveTexture(GL_TEXTURE0);
    for (size_t i = 0; i < count; ++i) {
        const GLuint source = textures.Lightmaps[i].Name;
        if (source != 0 && CopyOne(copies, i, source))
            copies.Sources[i] = source;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLuint LightmapCopy(const TLightmapCopies& copies, GLuint texture)
{
    if (texture == 0)
        return texture;
    const auto found = std::find(copies.Sources.begin(), copies.Sources.end(), texture);
    if (found == copies.Sources.end())
        return texture;
    return copies.Copies[static_cast<size_t>(found - copies.Sources.begin())].Name;
}
