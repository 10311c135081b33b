/*
 * Renders the room into an off-screen framebuffer, reads the pixels back bottom row first, and
 * turns them into a PNG, BMP or TGA file that joins an atomic file set. RenderPreview feeds
 * EncodePng for PNG names and a TTextureImage for the other kinds, and WritePreview chooses
 * between them by the file name. The GL textures and the target exist only while the frame is
 * drawn and read.
 */
#include "app/commands/preview.h"

#include "image/image_file.h"
#include "image/texture_image.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/gl_objects.h"
#include "scene/camera.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

std::vector<uint8_t> RenderPreview(const TRoom& room, float angleDegrees)
{
    // Declared outside the inner block, so it outlives the textures and framebuffer, which are
    // destroyed at the closing brace.
    GlViewKeeper keeper;
    // The cast makes the product size_t: 485 * 447 * 4 = 867,180 bytes, one RGBA byte quadruple
    // per pixel with no row padding.
    std::vector<uint8_t> pixels(static_cast<size_t>(PreviewWidth) * PreviewHeight * 4);
    {
        TRoomTextures textures;
        UploadRoomTextures(room, textures);
        GlFramebuffer target(PreviewWidth, PreviewHeight);
        target.Bind();
        SetWindowProjection(room, PreviewWidth, PreviewHeight);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        TViewAngles angles;
        angles.Turn = angleDegrees;
        DrawWindowFrame(room, textures, angles);
        // Each RGBA row is width * 4 bytes, always a multiple of 4, so this alignment adds no
        // padding and the rows fit the unpadded buffer exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, PreviewWidth, PreviewHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    return pixels;
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgbaBottomUp, int width, int height)
{
    png_image image;
    // libpng's simplified API needs the structure zeroed apart from the fields set below.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A negative row stride hands libpng the rows bottom first, as read back.
    const png_int_32 stride = -static_cast<png_int_32>(width) * 4;
    // The first call passes a null buffer and only reports the size needed, and the second call
    // fills a buffer of that size.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgbaBottomUp.data(), stride, nullptr))
        throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgbaBottomUp.data(), stride, nullptr))
        throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    // Trims the buffer to the byte count reported by the second call.
    bytes.resize(size);
    return bytes;
}

bool IsPreviewKind(const std::string& fileName)
{
    return PictureKindOf(fileName) != TPictureKind::None;
}

std::string PreviewEndings()
{
    return PictureEndings({TPictureKind::PNG, TPictureKind::BMP, TPictureKind::TGA});
}

bool WritePreview(TAtomicFileSet& set, const TRoom& room, const std::string& fileName, float angleDegrees)
{
    const TPictureKind kind = PictureKindOf(fileName);
    // The kind is checked before rendering, so an unknown name costs no drawing and adds no file
    // to the set.
    if (kind == TPictureKind::None)
        return false;
    std::vector<uint8_t> pixels = RenderPreview(room, angleDegrees);
    TAtomicFile& file = set.Add(fileName);
    if (kind == TPictureKind::PNG) {
        WriteWhole(file, EncodePng(pixels, PreviewWidth, PreviewHeight));
        return true;
    }
    // The BMP and TGA writers store row 0 first, which both formats read as
    // the bottom row: the read-back order already.
    TTextureImage image;
    image.Width = PreviewWidth;
    image.Height = PreviewHeight;
    AllocPixels(image);
    std::memcpy(image.Pixels.get(), pixels.data(), pixels.size());
    // Every pixel's alpha is set to 255 before writing.
    SetAlpha(image, 255);
    if (!WriteImageFile(file, image))
        throw EInOutError::FromErrno(ENOSPC, fileName);
    return true;
}
