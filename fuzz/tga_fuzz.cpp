// libFuzzer target for the TGA reader: any bytes, read as a file would be.
// Built by fuzz/CMakeLists.txt; fuzz/run searches with it.
#include "fuzz/fuzz_check.h"
#include "image/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TTextureImage image;
    TImageSource source = MemorySource(data, size, "fuzz.tga");
    try {
        CheckDecoded(image, DecodeTGA(image, source), false);
    } catch (const EInOutError&) {
        // A header cut short: the reader's documented error.
    }
    return 0;
}
