// Compressing a whole movie to Zembra: palettes from the scene plan, block
// codings from block_choice, and a search for the lambda that brings the file
// to the wanted size (see docs/ZEMBRA.md).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kvtutil/output/zembra/scene_palettes.h"
#include "kvtutil/zembra/writer/zembra_writer.h"

namespace fw::zembra {

struct EncoderSettings {
    uint32_t width = 0;  // multiples of 4
    uint32_t height = 0;
    int32_t period = 40;         // header period code
    uint32_t picture_flags = 0;  // ZEMB_INTERLACED or ZEMB_DOUBLED
    bool lossless = false;
    uint64_t target_bytes = 0;                // whole file; 0 with lossless off: best quality
    uint64_t peak_frame_bytes = 0;            // 0: no limit
    std::vector<uint8_t> key_frames;          // non-zero: no skip blocks in that frame
    uint32_t sound_track = 0;                 // track word of track 0 (0: none)
    std::vector<std::vector<uint8_t>> sound;  // per frame: the chunk after its length word; empty: none
};

struct EncodedMovie {
    std::vector<std::vector<uint8_t>> pictures;  // the pictures the reader will show, as palette indexes
    uint64_t bytes = 0;                          // file size
    double lambda = 0.0;
    uint32_t passes = 0;
    bool rate_reached = true;  // false: even the cheapest codings are above the target
    std::vector<uint32_t> frame_bytes;
};

// Progress: a text, done and total; false cancels.
using EncodeProgress = std::function<bool(const std::string& text, uint32_t done, uint32_t total)>;

// Codes the frames (R, G, B per pixel) with the plan's palettes and writes
// the movie to path. False when cancelled or the file cannot be written;
// `error` says which.
bool encode_movie(std::span<const std::vector<uint8_t>> frames, const PalettePlan& plan,
                  const EncoderSettings& settings, const std::string& path, const EncodeProgress& progress,
                  EncodedMovie& out, std::string& error);

}  // namespace fw::zembra
