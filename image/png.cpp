#include "image/png.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t ChunkHeaderBytes = 8;  // length, type
constexpr size_t ChunkCrcBytes = 4;
// Deflate codes at most 258 bytes in 2 bits, so no zlib stream unpacks to
// more than 1032 times its size; the rest covers the stream's header and
// its last block.
constexpr uint64_t MostDeflateRatio = 1032;
constexpr uint64_t DeflateSlack = 1024;

uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// What the header says, and how many compressed bytes the IDAT chunks hold.
struct TPngLayout {
    uint64_t Width = 0;
    uint64_t Height = 0;
    unsigned BitDepth = 0;
    unsigned Channels = 0;
    uint64_t CompressedBytes = 0;
};

unsigned ChannelsOf(unsigned colourType)
{
    switch (colourType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey, alpha
    case 6: return 4;  // RGBA
    default: return 0;
    }
}

// Walks the chunks up to IEND; false where they do not fit the bytes or
// the header (IHDR, the first chunk, as libpng reads it) is not one libpng
// would take.
bool ReadLayout(const uint8_t* bytes, size_t count, TPngLayout& layout)
{
    size_t at = sizeof Signature;
    bool header = false;
    while (at <= count && count - at >= ChunkHeaderBytes) {
        const uint64_t length = BigEndian32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = bytes + at + ChunkHeaderBytes;
        if (length > count - at - ChunkHeaderBytes)
            return false;  // cut short
        if (!header && (std::memcmp(type, "IHDR", 4) != 0 || length < 13))
            return false;
        if (!header) {
            layout.Width = BigEndian32(data);
            layout.Height = BigEndian32(data + 4);
            layout.BitDepth = data[8];
            layout.Channels = ChannelsOf(data[9]);
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            layout.CompressedBytes += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += ChunkHeaderBytes + length + ChunkCrcBytes;
    }
    return header && layout.Channels > 0 && layout.BitDepth > 0;
}

// The filtered rows the compressed data must unpack to (as if not
// interlaced, which needs the least), against what it can unpack to: a file
// that claims more pixels than its data can hold is refused before its
// pixels are allocated.
bool DataCanHoldPixels(const TPngLayout& layout)
{
    const uint64_t rowBytes = 1 + (layout.Width * layout.Channels * layout.BitDepth + 7) / 8;
    return layout.Height * rowBytes <= layout.CompressedBytes * MostDeflateRatio + DeflateSlack;
}

// libpng's simplified reading, whose state it frees on every path.
class TPngReading {
public:
    TPngReading()
    {
        std::memset(&Image, 0, sizeof Image);
        Image.version = PNG_IMAGE_VERSION;
    }
    ~TPngReading() { png_image_free(&Image); }
    TPngReading(const TPngReading&) = delete;
    TPngReading& operator=(const TPngReading&) = delete;

    png_image Image;
};

}  // namespace

bool IsPNGSignature(const uint8_t* bytes, size_t count)
{
    return count >= sizeof Signature && std::memcmp(bytes, Signature, sizeof Signature) == 0;
}

bool DecodePNG(TTextureImage& image, TImageSource& source)
{
    FreePixels(image);
    const TSourceBytes file = SourceRemainingBytes(source);
    TPngLayout layout;
    if (!IsPNGSignature(file.Data, file.Count) || !ReadLayout(file.Data, file.Count, layout))
        return false;
    if (PixelBytes(int64_t(layout.Width), int64_t(layout.Height)) <= 0 || !DataCanHoldPixels(layout))
        return false;

    TPngReading reading;
    png_image& png = reading.Image;
    if (!png_image_begin_read_from_memory(&png, file.Data, file.Count) || png.width != layout.Width ||
        png.height != layout.Height)
        return false;
    // A 16-bit file without gamma information is shown as sRGB by viewers;
    // libpng would take it as linear.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    png.format = PNG_FORMAT_RGBA;
    image.Width = static_cast<int32_t>(png.width);
    image.Height = static_cast<int32_t>(png.height);
    image.BitsPerPixel = static_cast<int32_t>(layout.Channels * layout.BitDepth);
    image.ImageSize = static_cast<int32_t>(std::min<uint64_t>(layout.CompressedBytes, INT32_MAX));
    AllocPixels(image);
    // A negative stride stores the bottom row first.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png));
    if (!png_image_finish_read(&png, nullptr, image.Pixels.get(), stride, nullptr)) {
        FreePixels(image);
        return false;
    }
    return true;
}

bool LoadPNG(TTextureImage& image, const std::string& fileName)
{
    return DecodeFile(image, fileName, DecodePNG);
}
