// The analysis pass.
#include "kvtvideo/kvtana/analysis.h"

namespace kvtana {

// Any type outside 0 to kBlockTypes - 1 gets "?" instead of reading past the table.
const char* block_type_name(int type) {
    static const char* const names[kBlockTypes] = {"SKIP",  "SCALED", "MOTION", "RUN",     "RESIDUE",
                                                   "INTRA", "FILL",   "INTER",  "PATTERN", "RAW"};
    return type >= 0 && type < kBlockTypes ? names[type] : "?";
}

// Rows follow frame order. A frame that fails to decode keeps decoded false and adds one error
// line, but it still takes movie.bytes() for its row.
MovieAnalysis analyse(MovieScan& movie, SourceClip* source) {
    MovieAnalysis a;
    a.with_source = source != nullptr;
    a.rows.resize(movie.frames());
    std::vector<uint32_t> decoded, original;
    bool source_ended = false;
    for (uint32_t k = 0; k < movie.frames(); ++k) {
        FrameRow& row = a.rows[k];
        std::string error;
        row.decoded = movie.decode(k, error);
        row.bytes = movie.bytes();
        if (!row.decoded) {
            a.errors.push_back(error);
            continue;
        }
        row.luma_counts = movie.luma_blocks().counts;
        // Once the source clip fails to give a frame, later frames are not compared, so a short
        // source adds one error line rather than one per remaining frame.
        if (!source || source_ended) continue;
        if (!source->frame(k, original, error)) {
            a.errors.push_back(error);
            source_ended = true;
            continue;
        }
        movie.picture(decoded);
        row.psnr = picture_psnr(decoded.data(), original.data(), movie.width(), movie.height());
        row.has_psnr = true;
    }
    return a;
}

}  // namespace kvtana
