/*
 * Builds lit pictures on the CPU. Each output texel is a surface colour times a light colour, both
 * taken with SampleLinear and combined by MultiplyColours, with alpha forced to 255. There are
 * three forms. The first lays two pictures over each other at shared coordinates. The second
 * handles a quad whose surface coordinates differ from its lightmap coordinates: SurfaceCoordsAt
 * maps each lightmap point back through the quad's triangle fan. The third renders an atlas page
 * at a finer scale, colouring only texels the scaled layout assigns to a face and letting
 * FillPadding spread colour into the rest.
 */
#include "app/commands/lit_picture.h"

#include "raster/gl_arithmetic.h"
#include "raster/texels.h"

#include <algorithm>
#include <cmath>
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
        // Samples at texel centres: row 0 of a 4-row picture is t = 0.125. The smaller picture is
        // stretched over the larger's size.
        const auto t = static_cast<float>((row + 0.5) / lit.Height);
        for (int32_t column = 0; column < lit.Width; ++column) {
            const auto s = static_cast<float>((column + 0.5) / lit.Width);
            const uint32_t opaque = 0xffu << 24;
            const uint32_t texel = MultiplyColours(SampleLinear(colours, s, t), SampleLinear(light, s, t)) | opaque;
            // Writes the 32-bit value in the host's byte order.
            std::memcpy(out, &texel, 4);
            out += 4;
        }
    }
    return lit;
}

namespace {

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

bool SameCoordinates(const TRoomFace& face)
{
    // The corners are compared exactly; any difference sends points through the triangle mapping.
    for (int k = 0; k < face.CornerCount; ++k)
        if (!(face.SurfaceCoords[k] == face.LightmapCoords[k]))
            return false;
    return true;
}

uint32_t LitTexel(const TRoomFace& face, const TTexels& surface, const TTexels& light, float s, float t)
{
    const TTexCoord at = SurfaceCoordsAt(face, s, t);
    return MultiplyColours(SampleLinear(surface, at.S, at.T), SampleLinear(light, s, t)) | 0xffu << 24;
}

}  // namespace

TTexCoord SurfaceCoordsAt(const TRoomFace& face, float s, float t)
{
    if (SameCoordinates(face))
        return {s, t};
    const TTexCoord* uv = face.LightmapCoords;
    double best = -INFINITY;
    TTexCoord coords = face.SurfaceCoords[0];
    // Fan triangles (0, k - 1, k): a quad gives (0, 1, 2) and (0, 2, 3).
    for (int k = 2; k < face.CornerCount; ++k) {
        const TTexCoord &a = uv[0], &b = uv[k - 1], &c = uv[k];
        const double area = Cross(b.S - a.S, b.T - a.T, c.S - a.S, c.T - a.T);
        // A triangle with no area in the lightmap has no weights. If every triangle is skipped,
        // corner 0's surface coordinates are returned.
        if (area == 0)
            continue;
        // Barycentric weights as ratios of cross products: the point at corner b gives wb = 1 and
        // wc = 0, so wa = 0.
        const double wb = Cross(s - a.S, t - a.T, c.S - a.S, c.T - a.T) / area;
        const double wc = Cross(b.S - a.S, b.T - a.T, s - a.S, t - a.T) / area;
        const double wa = 1 - wb - wc;
        // The triangle that holds the point, or the one it lies least outside.
        const double inside = std::min({wa, wb, wc});
        // The smallest weight is negative outside the triangle. The strict comparison lets the
        // earlier triangle keep a point on a shared edge.
        if (inside <= best)
            continue;
        best = inside;
        const TTexCoord &A = face.SurfaceCoords[0], &B = face.SurfaceCoords[k - 1], &C = face.SurfaceCoords[k];
        // The same weights, applied to the surface corners, carry the point into the surface
        // picture.
        coords = {static_cast<float>(wa * A.S + wb * B.S + wc * C.S), static_cast<float>(wa * A.T + wb * B.T + wc * C.T)};
    }
    return coords;
}

TTextureImage LitPicture(const TRoomFace& quad, const TTexels& surface, const TTexels& lightmap)
{
    TTextureImage lit;
    lit.Width = std::max(surface.Width, lightmap.Width);
    lit.Height = std::max(surface.Height, lightmap.Height);
    lit.BitsPerPixel = 32;
    AllocPixels(lit);
    uint8_t* out = lit.Pixels.get();
    for (int32_t row = 0; row < lit.Height; ++row) {
        const auto t = static_cast<float>((row + 0.5) / lit.Height);
        for (int32_t column = 0; column < lit.Width; ++column, out += 4) {
            const uint32_t texel = LitTexel(quad, surface, lightmap, static_cast<float>((column + 0.5) / lit.Width), t);
            std::memcpy(out, &texel, 4);
        }
    }
    return lit;
}

TTextureImage LitPage(const TRoom& room, int page, int factor, const std::vector<TTexels>& surfaces)
{
    const TTextureImage& lightmap = room.Lightmaps[static_cast<size_t>(page)];
    const TTexels light = MakeTexels(lightmap.Width, lightmap.Height, lightmap.Pixels.get());
    // Which face covers each texel of the finer page.
    const TLightmapLayout fine = ScaledLayout(room.Layout, room.Faces, factor);
    const TAtlasPage& finePage = fine.Pages[static_cast<size_t>(page)];
    TTextureImage lit;
    lit.Width = finePage.Width;
    lit.Height = finePage.Height;
    lit.BitsPerPixel = 32;
    AllocPixels(lit);
    // Texels no chart covers start at zero, alpha included, until padding and the alpha pass
    // below.
    std::fill(lit.Pixels.get(), lit.Pixels.get() + static_cast<size_t>(lit.Width) * lit.Height * 4, uint8_t{0});
    for (const TAtlasTexel& texel : finePage.Texels) {
        const TRoomFace& face = room.Faces[static_cast<size_t>(texel.Face)];
        const uint32_t colour =
            LitTexel(face, surfaces[static_cast<size_t>(face.Surface)], light,
                     static_cast<float>((texel.Column + 0.5) / lit.Width), static_cast<float>((texel.Row + 0.5) / lit.Height));
        std::memcpy(lit.Pixels.get() + (static_cast<size_t>(texel.Row) * lit.Width + texel.Column) * 4, &colour, 4);
    }
    // Only this page gets a buffer; the others are passed as null.
    std::vector<uint8_t*> pages(fine.Pages.size(), nullptr);
    pages[static_cast<size_t>(page)] = lit.Pixels.get();
    FillPadding(fine, pages);
    // Alpha is set after padding over the whole page, including texels neither a chart nor the
    // padding reached.
    for (size_t k = 3; k < static_cast<size_t>(lit.Width) * lit.Height * 4; k += 4)
        lit.Pixels[k] = 255;
    return lit;
}
