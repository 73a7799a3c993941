// Fuzzes our own TGA codec (see fuzz_still_codecs.h).
#include "fuzz_still_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fwfuzz::fuzz_still<fw::still::tga_info, fw::still::tga_decode>(data, size);
}
