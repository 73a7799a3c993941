// Work areas of the video decoder: one value buffer per bundle, sized from the
// luma width and planned together with the reader record.
#pragma once

#include <cstdint>

namespace fw {

struct DecoderScratch {
    uint8_t* block_types = nullptr;
    uint8_t* sub_block_types = nullptr;
    uint8_t* colors = nullptr;
    uint8_t* patterns = nullptr;
    int8_t* x_offsets = nullptr;
    int8_t* y_offsets = nullptr;
    int16_t* intra_dc = nullptr;
    int16_t* inter_dc = nullptr;
    uint8_t* runs = nullptr;
    uint32_t sizes[9] = {};  // bytes of each buffer, in bundle order
};

// Records every buffer of the scratch in the current allocation plan.
void decoder_scratch_plan(DecoderScratch& scratch, uint32_t luma_width);

}  // namespace fw
