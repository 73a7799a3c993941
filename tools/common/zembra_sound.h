// Sound for a Zembra movie: any input a sound source reads, compressed by the
// audio compressor into one chunk per frame, with the track word that
// describes the chunks. zemb and zembmix share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvt_input.h"

namespace fw::tools {

struct ZembraSoundRequest {
    std::string name;   // the sound's input (a movie inside a program: "file|offset")
    int64_t level = 0;  // 0..99 delta coding; plus 100 the transform codec; above 199 loses 100
    uint32_t rate = 0, bits = 0, channels = 0;  // 0: the input's
    int32_t start_ms = 0, end_ms = 0;           // the part of the sound used (sound source meanings)
    uint32_t input_track = 0;
    uint32_t raw_format = 0;  // headerless PCM: rate << 3 | SOUND_RAW_*
    uint32_t skip = 0;
    bool loop = false;                    // start the sound again when it ends before the movie
    uint32_t silence_ms = 0;              // silence before the sound
    uint32_t frames = 0;                  // frames of the movie
    uint32_t rate_num = 0, rate_den = 1;  // its frame rate
    MessageCallback callback = nullptr;
};

struct ZembraSound {
    uint32_t track_word = 0;
    std::vector<std::vector<uint8_t>> chunks;  // per frame, the whole chunk with its length word; empty: none
    bool delta_instead = false;  // the transform codec was asked for but the sound does not suit it
    uint64_t bytes = 0;          // all chunks
};

// Compresses the sound. Returns an empty text, or what to tell the user.
std::string compress_zembra_sound(const ZembraSoundRequest& request, ZembraSound& out);

}  // namespace fw::tools
