#include "image/jpeg.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace {

// libjpeg reports an error by calling error_exit, which must not return:
// it jumps back to the decoder, which frees libjpeg's state and refuses the
// file. The manager comes first, so that libjpeg's pointer to it is one to
// the whole record.
struct TJpegErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

[[noreturn]] void StopOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<TJpegErrors*>(info->err)->Jump, 1);
}

// Warnings that the data is damaged or cut short stop the reading too: the
// picture would come out grey where its data is missing. Others (an unknown
// JFIF revision, stray bytes between segments, a bad ICC profile) do not
// touch the pixels.
void StopOnDamage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // a trace message, not a warning
    switch (info->err->msg_code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        StopOnError(info);
    default:
        return;
    }
}

// A block of 8 x 8 pixels of the first component costs at least one bit in
// any Huffman-coded file (its DC difference, baseline or progressive), so a
// file of `bytes` bytes codes at most 8 * bytes of them.
bool DataCanHoldPixels(const jpeg_decompress_struct& info, size_t bytes)
{
    const uint64_t blocks = (uint64_t(info.image_width) + 7) / 8 * ((uint64_t(info.image_height) + 7) / 8);
    return blocks <= 8 * uint64_t(bytes);
}

// CMYK as RGB without a colour profile: each of red, green and blue is what
// its ink and the black leave of white. Adobe's files store the inks
// inverted (255: no ink), others as they are.
void CmykToRgb(uint8_t* pixels, size_t count, bool inverted)
{
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned k = inverted ? pixels[3] : 255u - pixels[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned left = inverted ? pixels[c] : 255u - pixels[c];
            pixels[c] = static_cast<uint8_t>((left * k + 127) / 255);
        }
        pixels[3] = 255;
    }
}

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// The whole reading, with only plain data in this frame, as a jump back
// from libjpeg requires. Rows go bottom row first into image.Pixels.
bool DecodeJpegBytes(const uint8_t* bytes, size_t count, TTextureImage& image)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    TJpegErrors errors;
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = StopOnError;
    errors.Manager.emit_message = StopOnDamage;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        FreePixels(image);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(count));
    jpeg_read_header(&info, TRUE);
    if (info.arith_code || !DataCanHoldPixels(info, count) || PixelBytes(info.image_width, info.image_height) <= 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = IsCmyk(info.jpeg_color_space);
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);

    image.Width = static_cast<int32_t>(info.output_width);
    image.Height = static_cast<int32_t>(info.output_height);
    image.BitsPerPixel = 8 * info.num_components;
    image.ImageSize = static_cast<int32_t>(count);
    AllocPixels(image);
    const size_t stride = size_t(image.Width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.Pixels.get() + (size_t(image.Height) - 1 - info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (cmyk)
        CmykToRgb(image.Pixels.get(), size_t(image.Width) * size_t(image.Height), info.saw_Adobe_marker);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool IsJPEGSignature(const uint8_t* bytes, size_t count)
{
    return count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool DecodeJPEG(TTextureImage& image, TImageSource& source)
{
    FreePixels(image);
    const TSourceBytes file = SourceRemainingBytes(source);
    if (!IsJPEGSignature(file.Data, file.Count))
        return false;
    return DecodeJpegBytes(file.Data, file.Count, image);
}

bool LoadJPEG(TTextureImage& image, const std::string& fileName)
{
    return DecodeFile(image, fileName, DecodeJPEG);
}
