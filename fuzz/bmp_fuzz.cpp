// libFuzzer target for the BMP reader: any bytes, read as a file would be.
// Built by fuzz/CMakeLists.txt; fuzz/run searches with it.
#include "fuzz/fuzz_check.h"
#include "image/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TTextureImage image;
    TImageSource source = MemorySource(data, size, "fuzz.bmp");
    try {
        CheckDecoded(image, DecodeBMP(image, source), true);
    } catch (const EInOutError&) {
        // A header cut short: the reader's documented error.
    }
    return 0;
}
