/*
 * Provides the byte source that the image readers share, plus helpers for size limits, opening
 * files and writing pixels. A TImageSource reads from its TFile when one is set; otherwise it
 * reads from a memory span, with At as the read position. SourceRead, SourceSeek, SourceBytesLeft
 * and SourceRemainingBytes each branch on File, so the two kinds of source behave alike.
 */
#include "image/image_codec.h"

#include "platform/atomic_file.h"

#include <algorithm>
#include <cstring>

TImageSource FileSource(TFile& file)
{
    TImageSource source;
    source.File = &file;
    source.Name = file.Name();
    return source;
}

TImageSource MemorySource(const uint8_t* bytes, size_t count, std::string name)
{
    TImageSource source;
    source.Bytes = bytes;
    source.Count = count;
    source.Name = std::move(name);
    return source;
}

size_t SourceRead(TImageSource& source, void* buffer, size_t count)
{
    if (source.File)
        return source.File->Read(buffer, count);
    // Once a seek has passed the end of the data, a read returns nothing, just as a file would.
    if (source.At >= source.Count)
        return 0;
    // This clamps the read to what remains: with Count 10 and At 8, a request for 4 bytes gives 2.
    size_t n = std::min<uint64_t>(count, source.Count - source.At);
    if (n > 0)
        std::memcpy(buffer, source.Bytes + source.At, n);
    source.At += n;
    return n;
}

void SourceReadExact(TImageSource& source, void* buffer, size_t count)
{
    if (SourceRead(source, buffer, count) != count)
        throw EInOutError::ReadBeyondEnd(source.Name);
}

void SourceSeek(TImageSource& source, int64_t offset)
{
    if (source.File)
        source.File->Seek(offset);
    else
        source.At = static_cast<uint64_t>(std::max<int64_t>(offset, 0));
}

int64_t SourceBytesLeft(TImageSource& source)
{
    if (source.File)
        return std::max<int64_t>(source.File->Size() - source.File->Position(), 0);
    return source.At >= source.Count ? 0 : static_cast<int64_t>(source.Count - source.At);
}

TSourceBytes SourceRemainingBytes(TImageSource& source)
{
    TSourceBytes bytes;
    if (!source.File) {
        if (source.At < source.Count) {
            bytes.Data = source.Bytes + source.At;
            bytes.Count = static_cast<size_t>(source.Count - source.At);
        }
        // The returned Data points into the caller's own bytes, so they must outlive the result.
        source.At = source.Count;
        return bytes;
    }
    bytes.Held.resize(static_cast<size_t>(SourceBytesLeft(source)));
    // The second resize trims Held to the bytes actually read.
    bytes.Held.resize(SourceRead(source, bytes.Held.data(), bytes.Held.size()));
    bytes.Data = bytes.Held.data();
    bytes.Count = bytes.Held.size();
    return bytes;
}

int64_t PixelBytes(int64_t width, int64_t height)
{
    if (width < 0 || height < 0)
        return -1;
    // Each side alone may be near 2^31, so the count of pixels is bounded
    // before it is multiplied by 4.
    if (width > INT32_MAX || height > INT32_MAX)
        return -1;
    int64_t pixels = width * height;
    // Example: 32768 × 16384 gives 536,870,912 pixels, which is above INT32_MAX / 4, so the result
    // is -1.
    return pixels > INT32_MAX / 4 ? -1 : pixels * 4;
}

bool DecodeFile(TTextureImage& image, const std::string& fileName,
                bool (*decode)(TTextureImage& image, TImageSource& source))
{
    TFile file = TFile::OpenRead(fileName);
    TImageSource source = FileSource(file);
    bool result = decode(image, source);
    file.Close();
    return result;
}

bool WritePixelsBGRA(TAtomicFile& file, TTextureImage& image)
{
    const size_t pixelBytes = size_t(image.Width) * size_t(image.Height) * 4;
    // The swap lasts until the function returns, and its destructor restores RGBA order even if
    // Write throws.
    TRedBlueSwap blueGreenRed(image);
    return file.Write(image.Pixels.get(), pixelBytes) == pixelBytes;
}
