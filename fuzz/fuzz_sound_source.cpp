// libFuzzer entry for the sound sources: the first byte picks the kind the
// rest is named as (WAVE, Zembra, Orvo, AVI; QuickTime when bit 2 is set), see
// sound_fuzz_one.h.
#include "fuzz/sound_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".wav", ".zmb", ".orv", ".avi"};
    if (size == 0) return 0;
    return sound_fuzz::fuzz_one(data[0] & 4 ? ".mov" : kExtensions[data[0] & 3], data + 1, size - 1);
}
