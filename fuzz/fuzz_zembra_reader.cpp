// libFuzzer entry for Zembra movies (see zembra_fuzz_one.h).
#include "fuzz/zembra_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zembra_fuzz_one(data, size);
}
