#include "image/bmp.h"

#include "platform/atomic_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

constexpr uint16_t BitmapSignature = 0x4D42;  // "BM"
constexpr size_t FileHeaderSize = 14;
constexpr size_t InfoHeaderSize = 40;
constexpr uint32_t HeadersSize = FileHeaderSize + InfoHeaderSize;
constexpr uint32_t OldInfoHeaderSize = 12;  // the OS/2 header, whose fields are 16-bit
// The usual 32-bit layout: blue, green, red and an unused byte.
constexpr uint32_t Red32 = 0x00FF0000;
constexpr uint32_t Green32 = 0x0000FF00;
constexpr uint32_t Blue32 = 0x000000FF;

// Bytes per stored row: every row is padded to whole 32-bit words. Width >= 0.
int64_t RowStride(const TTextureImage& image, int bitsPerPixel)
{
    return (int64_t(bitsPerPixel) * image.Width + 31) / 32 * 4;
}

int LowestSetBit(uint32_t mask)
{
    return mask == 0 ? -1 : std::countr_zero(mask);
}

int CountBits(uint32_t mask)
{
    return std::popcount(mask);
}

// One channel of a 16 or 32-bit pixel, cut out by its mask. Every channel,
// blue included, is shifted down to its lowest mask bit, so that masks in
// any order give the right colour.
struct TChannelMask {
    uint32_t Mask;
    int Shift;
    int Bits;
};

TChannelMask ChannelMask(uint32_t mask)
{
    return {mask, std::max(LowestSetBit(mask), 0), CountBits(mask)};
}

uint8_t ChannelValue(uint32_t word, const TChannelMask& channel)
{
    if (channel.Mask == 0)
        return 0;
    uint32_t value = (word & channel.Mask) >> channel.Shift;
    int bits = channel.Bits;
    if (bits > 8) {  // keep the 8 most significant bits of a wide channel
        value >>= bits - 8;
        bits = 8;
    }
    return static_cast<uint8_t>(ExpandChannel(value, bits));
}

void PaletteColor(const TTextureImage& image, unsigned index, uint8_t* pixel)
{
    const uint8_t* entry = image.Palette[index];  // blue, green, red, reserved
    pixel[0] = entry[2];
    pixel[1] = entry[1];
    pixel[2] = entry[0];
}

// The masks of a 16 or 32-bit picture go into the first three words of
// Palette: read from the file for bit fields (at offset 54, after the 40-byte
// info header, where they also stand inside the longer headers), the
// standard layout for an uncompressed file (5-5-5 at 16 bits, blue, green,
// red, unused bytes at 32). Bit fields whose three masks are all zero place
// no channel anywhere, and applied as they stand they would turn every pixel
// black; such a file gets the standard layout of its depth as well, the only
// one the format defines without masks. False for any other compression.
bool ReadMasks(TTextureImage& image, TImageSource& source, uint32_t compression)
{
    if (compression != 0 && compression != 3)
        return false;
    if (image.BitsPerPixel != 16 && image.BitsPerPixel != 32)
        return true;
    if (compression == 3) {
        SourceReadExact(source, image.Palette, 12);
        if ((GetLE32(image.Palette[0]) | GetLE32(image.Palette[1]) | GetLE32(image.Palette[2])) != 0)
            return true;
    }
    if (image.BitsPerPixel == 16) {
        PutLE32(image.Palette[0], 0x7C00);
        PutLE32(image.Palette[1], 0x03E0);
        PutLE32(image.Palette[2], 0x001F);
    } else {
        PutLE32(image.Palette[0], Red32);
        PutLE32(image.Palette[1], Green32);
        PutLE32(image.Palette[2], Blue32);
    }
    return true;
}

// The colour table of a picture of fewer than 16 bits. It follows the info
// header, which is longer than 40 bytes in version 4 and 5 files. biClrUsed 0
// means the full 2^depth entries. The whole table must be in the file; the
// record keeps its first 256 entries, and an index beyond the table is black.
bool ReadColourTable(TTextureImage& image, TImageSource& source, uint32_t infoSize,
                     uint32_t colorsUsed)
{
    uint64_t entries = colorsUsed != 0 ? colorsUsed : uint64_t(1) << image.BitsPerPixel;
    SourceSeek(source, infoSize > InfoHeaderSize ? FileHeaderSize + int64_t(infoSize) : HeadersSize);
    if (static_cast<uint64_t>(SourceBytesLeft(source)) < entries * 4)
        return false;
    std::memset(image.Palette, 0, sizeof image.Palette);
    size_t kept = std::min<uint64_t>(entries, 256) * 4;
    return SourceRead(source, image.Palette, kept) == kept;
}

// Reads the ImageSize bytes of pixel data in one read; null when the file
// holds fewer (checked before anything is allocated).
std::unique_ptr<uint8_t[]> ReadPixelData(const TTextureImage& image, TImageSource& source)
{
    size_t size = static_cast<size_t>(image.ImageSize);
    if (SourceBytesLeft(source) < image.ImageSize)
        return nullptr;
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (SourceRead(source, buffer.get(), size) != size)
        return nullptr;
    return buffer;
}

// The frame of the 4, 8, 16 and 24-bit readers: Height rows of RowStride
// bytes, each row's padding skipped. `convert(row, column, pixel)` writes
// red, green and blue of one pixel from the row's bytes.
template <typename Convert>
void ReadRows(TTextureImage& image, TImageSource& source, Convert convert)
{
    auto buffer = ReadPixelData(image, source);
    if (!buffer || image.Width == 0 || image.Height == 0)
        return;
    AllocPixels(image);
    int64_t stride = RowStride(image, image.BitsPerPixel);
    uint8_t* pixel = image.Pixels.get();
    for (int32_t row = 0; row < image.Height; ++row) {
        const uint8_t* bytes = buffer.get() + row * stride;
        for (int32_t column = 0; column < image.Width; ++column, pixel += 4)
            convert(bytes, column, pixel);
    }
}

void ReadBMP4(TTextureImage& image, TImageSource& source)
{
    // Two pixels a byte, the high half first.
    ReadRows(image, source, [&image](const uint8_t* row, int32_t column, uint8_t* pixel) {
        uint8_t byte = row[column / 2];
        PaletteColor(image, column % 2 == 0 ? byte >> 4 : byte & 0x0F, pixel);
    });
}

void ReadBMP8(TTextureImage& image, TImageSource& source)
{
    ReadRows(image, source, [&image](const uint8_t* row, int32_t column, uint8_t* pixel) {
        PaletteColor(image, row[column], pixel);
    });
}

struct TMasks {
    TChannelMask Red, Green, Blue;
};

TMasks MasksOf(const TTextureImage& image)
{
    return {ChannelMask(GetLE32(image.Palette[0])), ChannelMask(GetLE32(image.Palette[1])),
            ChannelMask(GetLE32(image.Palette[2]))};
}

void MaskedColor(uint32_t word, const TMasks& masks, uint8_t* pixel)
{
    pixel[0] = ChannelValue(word, masks.Red);
    pixel[1] = ChannelValue(word, masks.Green);
    pixel[2] = ChannelValue(word, masks.Blue);
}

void ReadBMP16(TTextureImage& image, TImageSource& source)
{
    TMasks masks = MasksOf(image);
    ReadRows(image, source, [&masks](const uint8_t* row, int32_t column, uint8_t* pixel) {
        MaskedColor(GetLE16(row + 2 * column), masks, pixel);
    });
}

void ReadBMP24(TTextureImage& image, TImageSource& source)
{
    ReadRows(image, source, [](const uint8_t* row, int32_t column, uint8_t* pixel) {
        const uint8_t* bgr = row + 3 * column;
        pixel[0] = bgr[2];
        pixel[1] = bgr[1];
        pixel[2] = bgr[0];
    });
}

// 32-bit rows need no padding: the data goes straight into the pixel memory.
// In the usual layout only red and blue are exchanged; other bit-field
// masks are applied pixel by pixel, in place.
void ReadBMP32(TTextureImage& image, TImageSource& source)
{
    int64_t bytes = int64_t(image.Width) * image.Height * 4;
    if (SourceBytesLeft(source) < bytes || bytes == 0)
        return;
    AllocPixels(image);
    if (SourceRead(source, image.Pixels.get(), static_cast<size_t>(bytes)) != size_t(bytes)) {
        FreePixels(image);
        return;
    }
    if (GetLE32(image.Palette[0]) == Red32 && GetLE32(image.Palette[1]) == Green32 &&
        GetLE32(image.Palette[2]) == Blue32) {
        SwapRedBlue(image);
        return;
    }
    TMasks masks = MasksOf(image);
    uint8_t* pixel = image.Pixels.get();
    for (int64_t i = 0; i < bytes; i += 4, pixel += 4)
        MaskedColor(GetLE32(pixel), masks, pixel);
}

}  // namespace

uint32_t ExpandChannel(uint32_t value, int bits)
{
    switch (bits) {
    case 1:
        return (value & 0xFF) != 0 ? 255 : 0;
    case 2:
        return value << 6 | value << 4 | value << 2 | value;
    case 3:
        return value << 5 | value << 2 | value >> 1;
    case 4:
        return value << 4 | value;
    case 5:
        return value << 3 | value >> 2;
    case 6:
        return value << 2 | value >> 4;
    case 7:
        return value << 1 | value >> 6;
    default:
        return value;
    }
}

bool DecodeBMP(TTextureImage& image, TImageSource& source)
{
    uint8_t fileHeader[FileHeaderSize];
    SourceReadExact(source, fileHeader, sizeof fileHeader);
    if (GetLE16(fileHeader) != BitmapSignature)
        return false;
    uint8_t info[InfoHeaderSize];
    SourceReadExact(source, info, sizeof info);
    uint32_t infoSize = GetLE32(info);
    if (infoSize == OldInfoHeaderSize)
        return false;

    // A negative height marks a top-down file; its rows are kept in file
    // order all the same. (The height -2^31 has no positive counterpart and
    // stays negative, to be refused below.)
    auto height = static_cast<int32_t>(GetLE32(info + 8));
    image.Width = static_cast<int32_t>(GetLE32(info + 4));
    image.Height = height < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(height)) : height;
    image.BitsPerPixel = GetLE16(info + 14);

    if (!ReadMasks(image, source, GetLE32(info + 16)))
        return false;
    if (image.BitsPerPixel < 16 && !ReadColourTable(image, source, infoSize, GetLE32(info + 32)))
        return false;
    SourceSeek(source, GetLE32(fileHeader + 10));

    // The pixel data must cover Height rows of RowStride bytes whatever
    // biSizeImage says; sizes beyond the record's 32-bit counts are refused
    // before anything is allocated. Below 32 bits a larger biSizeImage is the
    // size of the data read. 32-bit rows are exactly Width * 4 bytes with no
    // padding, so there biSizeImage adds nothing and is ignored: a wrong one
    // (beyond the file, or 2^31 and more) must not lose the picture, and
    // ImageSize holds the bytes the pixels take.
    if (PixelBytes(image.Width, image.Height) < 0)
        return false;
    int64_t needed = RowStride(image, image.BitsPerPixel) * image.Height;
    int64_t size = image.BitsPerPixel == 32 ? needed : std::max<int64_t>(GetLE32(info + 20), needed);
    if (size > INT32_MAX)
        return false;
    image.ImageSize = static_cast<int32_t>(size);

    switch (image.BitsPerPixel) {
    case 4:
        ReadBMP4(image, source);
        break;
    case 8:
        ReadBMP8(image, source);
        break;
    case 16:
        ReadBMP16(image, source);
        break;
    case 24:
        ReadBMP24(image, source);
        break;
    case 32:
        ReadBMP32(image, source);
        break;
    default:
        return false;
    }
    if (!image.Pixels)
        return false;
    SetAlpha(image, 255);
    return true;
}

bool LoadBMP(TTextureImage& image, const std::string& fileName)
{
    return DecodeFile(image, fileName, DecodeBMP);
}

std::array<uint8_t, 54> BMPHeader(const TTextureImage& image)
{
    uint32_t pixelBytes = uint32_t(image.Width) * uint32_t(image.Height) * 4;
    std::array<uint8_t, 54> header{};
    uint8_t* bytes = header.data();
    PutLE16(bytes + 0, BitmapSignature);
    PutLE32(bytes + 2, pixelBytes + HeadersSize);
    PutLE32(bytes + 10, HeadersSize);
    PutLE32(bytes + 14, InfoHeaderSize);
    PutLE32(bytes + 18, static_cast<uint32_t>(image.Width));
    PutLE32(bytes + 22, static_cast<uint32_t>(image.Height));
    PutLE16(bytes + 26, 1);   // planes
    PutLE16(bytes + 28, 32);  // bits per pixel
    PutLE32(bytes + 34, pixelBytes);
    return header;
}

bool WriteBMP(TAtomicFile& file, TTextureImage& image)
{
    if (!image.Pixels)
        return false;
    std::array<uint8_t, 54> header = BMPHeader(image);
    if (file.Write(header.data(), FileHeaderSize) < FileHeaderSize)
        return false;
    if (file.Write(header.data() + FileHeaderSize, InfoHeaderSize) < InfoHeaderSize)
        return false;
    return WritePixelsBGRA(file, image);
}

bool SaveBMP(TTextureImage& image, const std::string& fileName, const TFileWriter& writer)
{
    if (!image.Pixels)
        return false;
    TAtomicFileSet set(writer);
    if (!WriteBMP(set.Add(fileName), image))
        return false;
    set.Commit();
    return true;
}
