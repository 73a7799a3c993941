// Fuzzes our own PCX codec (see fuzz_still_codecs.h).
#include "fuzz_still_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fwfuzz::fuzz_still<fw::still::pcx_info, fw::still::pcx_decode>(data, size);
}
