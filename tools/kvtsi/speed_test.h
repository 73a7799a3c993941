// A short speed test: a few frames of generated 320 x 240 video through the
// Orvo encoder and back through the decoder.
#pragma once

#include <cstdint>
#include <string>

namespace fw::kvtsi {

struct SpeedResult {
    uint32_t frames = 0;
    double encode_fps = 0;
    double decode_fps = 0;
    uint64_t bytes = 0;  // the compressed movie's size
};

// Runs the test in a temporary folder under `temp_dir`. Returns an empty
// text, or what went wrong.
std::string run_speed_test(const std::string& temp_dir, uint32_t frames, SpeedResult& result);

}  // namespace fw::kvtsi
