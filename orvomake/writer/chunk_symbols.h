// Histograms of the Huffman-coded symbols that the chunks of a plane will
// send, counted chunk by chunk exactly as the value coders of
// common/plane/bundles.h write them (repeat forms send no coded symbols).
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/writer/bundle_store.h"

namespace fw {

struct PlaneHistograms {
    uint32_t block_types[16] = {};
    uint32_t sub_types[16] = {};
    uint32_t color_ctx[16][16] = {};  // high nibbles, by the previous color's high nibble
    uint32_t colors[16] = {};         // low nibbles
    uint32_t patterns[16] = {};
    uint32_t x_offsets[16] = {};
    uint32_t y_offsets[16] = {};
    uint32_t runs[16] = {};
};

// Block types or sub-block types: literals and the run symbols 12..15.
void count_type_symbols(std::span<const uint8_t> chunk, uint32_t (&hist)[16]);
// `high` is the high nibble of the plane's previous color and is updated.
void count_color_symbols(std::span<const uint8_t> chunk, uint32_t (&ctx)[16][16], uint32_t (&low)[16],
                         uint32_t& high);
void count_pattern_symbols(std::span<const uint8_t> chunk, uint32_t (&hist)[16]);
void count_offset_symbols(std::span<const int8_t> chunk, uint32_t (&hist)[16]);
void count_run_symbols(std::span<const uint8_t> chunk, uint32_t (&hist)[16]);

// Every chunk of every bundle of the plane.
void count_plane_symbols(const PlaneBundleStore& bundles, PlaneHistograms& hist);

}  // namespace fw
