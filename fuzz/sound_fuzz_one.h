// One input for the sound-source fuzz target: the bytes become a file with
// the kind's extension, opened as a sound source with an output format taken
// from the last byte; the sound is read to its end (up to a bound) in pieces
// of changing size, then again after a reset. Every read must come in whole
// output sample frames and never exceed the announced length. Shared by the
// fuzz target and the corpus replay test.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvt_sound.h"

namespace sound_fuzz {

inline void read_through(SoundSource* s) {
    static const uint32_t kPieces[] = {1, 7, 4096, 333, 65536};
    std::vector<uint8_t> buffer(65536);
    uint64_t total = 0;
    for (size_t i = 0; total < (uint64_t{1} << 24); ++i) {
        const uint32_t got = SFileGet(s, buffer.data(), kPieces[i % 5]);
        if (got % s->output_frame_bytes != 0 || got > kPieces[i % 5]) std::abort();
        if (got == 0) break;
        total += got;
    }
    if (total > s->output_bytes) std::abort();
}

inline int fuzz_one(const char* extension, const uint8_t* data, size_t size) {
    const std::string name = "/tmp/fuzz_sound_" + std::to_string(::getpid()) + extension;
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    static const uint32_t kRates[] = {0, 8000, 11025, 44100};
    const uint8_t pick = size ? data[size - 1] : 0;
    if (SoundSource* s = SFileOpen(name.c_str(), kRates[pick & 3], pick & 4 ? 8 : 16, pick & 8 ? 1 : 2,
                                   pick & 16 ? 100 : 0, 0, pick >> 5, 0, 0, 0, nullptr)) {
        read_through(s);
        SFileReset(s);
        read_through(s);
        SFileClose(s);
    }
    std::remove(name.c_str());
    return 0;
}

}  // namespace sound_fuzz
