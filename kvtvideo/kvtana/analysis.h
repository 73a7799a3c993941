// One pass over a movie: every frame's bytes, luma block counts and, with a
// source clip, picture quality. The window and the report both show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kvtvideo/kvtana/movie_scan.h"
#include "kvtvideo/kvtana/source_clip.h"

namespace kvtana {

struct FrameRow {
    FrameBytes bytes;
    std::array<uint32_t, kBlockTypes> luma_counts{};
    bool decoded = false;
    bool has_psnr = false;
    Psnr psnr;
};

struct MovieAnalysis {
    std::vector<FrameRow> rows;
    std::vector<std::string> errors;  // one line per frame that could not be read or compared
    bool with_source = false;
};

// source may be null. Decodes every frame in order.
MovieAnalysis analyse(MovieScan& movie, SourceClip* source);

// Block type names as the decoder knows them (0 to 9).
const char* block_type_name(int type);

}  // namespace kvtana
