// libFuzzer target for the PNG reader: any bytes, read as a file would be.
// Built by fuzz/CMakeLists.txt; fuzz/run searches with it.
#include "fuzz/fuzz_check.h"
#include "image/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TTextureImage image;
    TImageSource source = MemorySource(data, size, "fuzz.png");
    CheckDecoded(image, DecodePNG(image, source), false);
    return 0;
}
