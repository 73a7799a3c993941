// Turning an 8-bit picture and chosen block codings into the codes of a
// picture bitstream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kvtutil/zembra/writer/zembra_writer.h"

namespace fw::zembra {

enum class FullMode : uint8_t { kNormal, kDouble, kHalf };

// A run of blocks of one type (0 mono, 1 full, 2 skip, 3 solid). Runs are
// split into type words of the run table's lengths; with run_index set the
// run is one type word of that index (it may reach past the last block).
struct BlockRun {
    uint8_t type = 0;
    uint32_t count = 1;
    FullMode mode = FullMode::kNormal;  // full blocks of "ZMB4" movies
    std::optional<uint8_t> run_index;
};

// Codes of a picture of width x coded_height pixels (multiples of 4) made of
// the runs, which must cover every block. False when a block cannot be coded
// as its run says (a mono block with more than two colours, a solid run of
// several colours, a doubled or halved full block whose pixels differ where
// they must repeat, or runs not covering the picture).
bool code_picture(std::span<const uint8_t> picture, uint32_t width, uint32_t coded_height, bool magic4,
                  std::span<const BlockRun> runs, std::vector<PictureCode>& out);

// Run table index of the longest run of at most count blocks.
uint8_t run_index_for(uint32_t count);

}  // namespace fw::zembra
