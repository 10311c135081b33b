// What the image readers share: a source of bytes that is either an open file
// or bytes in memory (for tests and fuzzing), with the file layer's behaviour
// in both cases, and little-endian field access.
#pragma once

#include "image/texture_image.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A source behaves like the file layer: a read returns fewer bytes only at
// the end of the data, ReadExact raises "Read beyond end of file", and a seek
// may move past the end (the next read then returns nothing).
struct TImageSource {
    TFile* File = nullptr;           // read from this file when set,
    const uint8_t* Bytes = nullptr;  // otherwise from these bytes
    size_t Count = 0;
    uint64_t At = 0;   // read position within Bytes
    std::string Name;  // carried by the errors raised
};

TImageSource FileSource(TFile& file);
TImageSource MemorySource(const uint8_t* bytes, size_t count, std::string name);

// Reads up to `count` bytes; returns how many were read.
size_t SourceRead(TImageSource& source, void* buffer, size_t count);
// Reads exactly `count` bytes or raises "Read beyond end of file".
void SourceReadExact(TImageSource& source, void* buffer, size_t count);
// Moves to an absolute offset from the start.
void SourceSeek(TImageSource& source, int64_t offset);
// Bytes from the read position to the end; 0 when the position is past it.
// The readers compare what a header asks for with this before they allocate.
int64_t SourceBytesLeft(TImageSource& source);

// The bytes from the read position to the end, for readers whose library
// takes a whole file at once (PNG, JPEG): a memory source's own bytes, or a
// file's read into Held. The read position moves to the end.
struct TSourceBytes {
    const uint8_t* Data = nullptr;
    size_t Count = 0;
    std::vector<uint8_t> Held;
};
TSourceBytes SourceRemainingBytes(TImageSource& source);

inline uint16_t GetLE16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline uint32_t GetLE32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline void PutLE16(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLE32(uint8_t* bytes, uint32_t value)
{
    PutLE16(bytes, value);
    PutLE16(bytes + 2, value >> 16);
}

// Exchanges red and blue of an image for the life of the object: the writers
// put the pixels in the files' blue-green-red order for the write and must
// leave them in RGBA order again whether the write succeeds, comes up short
// or raises an error.
class TRedBlueSwap {
public:
    explicit TRedBlueSwap(TTextureImage& image) : Image(image) { SwapRedBlue(Image); }
    ~TRedBlueSwap() { SwapRedBlue(Image); }
    TRedBlueSwap(const TRedBlueSwap&) = delete;
    TRedBlueSwap& operator=(const TRedBlueSwap&) = delete;

private:
    TTextureImage& Image;
};

// Opens `fileName` for reading and decodes it with `decode`; the file is
// closed exactly once on every path. File errors pass to the caller.
bool DecodeFile(TTextureImage& image, const std::string& fileName,
                bool (*decode)(TTextureImage& image, TImageSource& source));

class TAtomicFile;
// Writes the image's pixels in the files' blue, green, red, alpha order,
// leaving them in RGBA order again on every path. False after a short write.
bool WritePixelsBGRA(TAtomicFile& file, TTextureImage& image);

// Width * Height * 4 as a byte count, or -1 when the size is negative or
// beyond what a signed 32-bit count holds (the record's limit).
int64_t PixelBytes(int64_t width, int64_t height);
