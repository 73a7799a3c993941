// libFuzzer entry for the RLA reader (see reader_fuzz_one.h).
#include "fuzz/reader_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return reader_fuzz::fuzz_one(".rla", data, size);
}
