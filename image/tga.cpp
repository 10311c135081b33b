#include "image/tga.h"

#include "platform/atomic_file.h"

#include <memory>

namespace {

constexpr size_t HeaderSize = 18;
constexpr uint8_t TrueColourType = 2;  // uncompressed true-colour
constexpr int32_t LargestSide = 65535;  // the header's 16-bit width and height

// 24 bits: the blue, green, red triples go through one buffer into RGBA.
void ReadTGA24(TTextureImage& image, TImageSource& source)
{
    size_t size = static_cast<size_t>(image.ImageSize);
    if (SourceBytesLeft(source) < image.ImageSize)
        return;
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (SourceRead(source, buffer.get(), size) != size || size == 0)
        return;
    AllocPixels(image);
    const uint8_t* bgr = buffer.get();
    uint8_t* pixel = image.Pixels.get();
    for (size_t i = 0, n = size / 3; i < n; ++i, bgr += 3, pixel += 4) {
        pixel[0] = bgr[2];
        pixel[1] = bgr[1];
        pixel[2] = bgr[0];
        pixel[3] = 255;
    }
}

// 32 bits: straight into the pixel memory, then red and blue exchanged;
// the file's alpha is kept.
void ReadTGA32(TTextureImage& image, TImageSource& source)
{
    size_t size = static_cast<size_t>(image.ImageSize);
    if (SourceBytesLeft(source) < image.ImageSize || size == 0)
        return;
    AllocPixels(image);
    if (SourceRead(source, image.Pixels.get(), size) != size) {
        FreePixels(image);
        return;
    }
    SwapRedBlue(image);
}

}  // namespace

bool DecodeTGA(TTextureImage& image, TImageSource& source)
{
    uint8_t header[HeaderSize];
    SourceReadExact(source, header, sizeof header);
    if (header[2] != TrueColourType)
        return false;
    if (header[1] != 0)  // a colour map
        return false;
    image.Width = GetLE16(header + 12);
    image.Height = GetLE16(header + 14);
    image.BitsPerPixel = header[16];
    int64_t size = int64_t(image.Width) * image.Height * (image.BitsPerPixel / 8);
    image.ImageSize = size <= INT32_MAX ? static_cast<int32_t>(size) : 0;
    if (image.BitsPerPixel != 24 && image.BitsPerPixel != 32)
        return false;
    // 65535 x 65535 pixels would need more than a 32-bit count of bytes.
    if (PixelBytes(image.Width, image.Height) < 0)
        return false;

    // The pixel data starts right after the header, whatever the ID length
    // says; rows stay in file order, whatever the origin bits say.
    SourceSeek(source, HeaderSize);
    if (image.BitsPerPixel == 24)
        ReadTGA24(image, source);
    else
        ReadTGA32(image, source);
    // A picture of no pixels is read without error and holds none.
    return image.Pixels != nullptr || image.Width == 0 || image.Height == 0;
}

bool LoadTGA(TTextureImage& image, const std::string& fileName)
{
    return DecodeFile(image, fileName, DecodeTGA);
}

std::array<uint8_t, 18> TGAHeader(const TTextureImage& image)
{
    std::array<uint8_t, 18> header{};
    header[2] = TrueColourType;
    PutLE16(header.data() + 12, static_cast<uint32_t>(image.Width));
    PutLE16(header.data() + 14, static_cast<uint32_t>(image.Height));
    header[16] = 32;
    return header;
}

bool FitsTGA(const TTextureImage& image)
{
    // The header cannot hold a larger size; cutting it to 16 bits would
    // write a file that reads back as another picture.
    return image.Pixels && image.Width <= LargestSide && image.Height <= LargestSide;
}

bool WriteTGA(TAtomicFile& file, TTextureImage& image)
{
    if (!FitsTGA(image))
        return false;
    std::array<uint8_t, 18> header = TGAHeader(image);
    if (file.Write(header.data(), header.size()) < header.size())
        return false;
    return WritePixelsBGRA(file, image);
}

bool SaveTGA(TTextureImage& image, const std::string& fileName, const TFileWriter& writer)
{
    if (!FitsTGA(image))
        return false;
    TAtomicFileSet set(writer);
    if (!WriteTGA(set.Add(fileName), image))
        return false;
    set.Commit();
    return true;
}
