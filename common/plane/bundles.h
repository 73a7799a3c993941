// The nine bundles of a plane bitstream (value streams that carry block data
// apart from the per-block bits) and their chunk coding in both directions.
//
// A chunk is a count field of the bundle's width followed by the count's
// values; the value coders below handle what follows the count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"
#include "common/plane/trees.h"

namespace fw {

enum Bundle : int {
    kBundleBlockTypes = 0,
    kBundleSubTypes,
    kBundleColors,
    kBundlePatterns,
    kBundleXOffsets,
    kBundleYOffsets,
    kBundleIntraDc,
    kBundleInterDc,
    kBundleRuns,
    kBundleCount
};

// L(n): the bit length of n + 511, at most 15.
int count_field_width(uint32_t n);

// The n that sets the count field width of a bundle in a plane of width W.
uint32_t bundle_width_basis(Bundle b, int plane_width);

// Count field width of a bundle in a plane of width W.
inline int bundle_count_width(Bundle b, int plane_width) {
    return count_field_width(bundle_width_basis(b, plane_width));
}

// The trees of one plane, in the order their descriptors are sent.
struct PlaneTrees {
    Tree block_types, sub_types, color_ctx[16], colors, patterns, x_offsets, y_offsets, runs;
};

// ---- Reading ----------------------------------------------------------------

// Block types and sub-block types. Returns false when a run symbol would go
// past the count.
bool decode_type_values(BitReader& r, const TreeDecoder& tree, uint32_t count, uint8_t* out);

// Colors. `high` is the high nibble of the previous color of the plane and is
// updated. `folded` selects the older storage (values folded around 128).
void decode_color_values(BitReader& r, const TreeDecoder (&ctx)[16], const TreeDecoder& low, uint32_t count,
                         uint8_t* out, uint32_t& high, bool folded);

void decode_pattern_values(BitReader& r, const TreeDecoder& tree, uint32_t count, uint8_t* out);

void decode_offset_values(BitReader& r, const TreeDecoder& tree, uint32_t count, int8_t* out);

// Intra DC (unsigned 11-bit first value) or inter DC (signed first value).
// Values are 16-bit quantities; sums wrap.
void decode_dc_values(BitReader& r, bool intra, uint32_t count, int16_t* out);

void decode_run_values(BitReader& r, const TreeDecoder& tree, uint32_t count, uint8_t* out);

// ---- Writing ----------------------------------------------------------------

inline void write_count(BitWriter& w, uint32_t count, int width) { w.put(count, width); }

// With `repeat_any` a chunk of one repeated value uses the repeat form; by
// default only an all-zero chunk does.
void write_type_values(BitWriter& w, const TreeEncoder& tree, std::span<const uint8_t> values,
                       bool repeat_any = false);

void write_color_values(BitWriter& w, const TreeEncoder (&ctx)[16], const TreeEncoder& low,
                        std::span<const uint8_t> values, uint32_t& high);

void write_pattern_values(BitWriter& w, const TreeEncoder& tree, std::span<const uint8_t> values);

void write_offset_values(BitWriter& w, const TreeEncoder& tree, std::span<const int8_t> values,
                         bool repeat_any = false);

// Returns false (with bits possibly written) when a value cannot be coded: a
// first intra value outside 0..2047, a first inter value outside -1023..1023,
// or a step of exactly 32768.
bool write_dc_values(BitWriter& w, bool intra, std::span<const int16_t> values);

void write_run_values(BitWriter& w, const TreeEncoder& tree, std::span<const uint8_t> values,
                      bool repeat_any = false);

// ---- Decoder state ----------------------------------------------------------

struct BundleState {
    uint32_t count = 0;  // values of the current chunk
    uint32_t pos = 0;    // values used so far
    bool finished = false;
};

// Value buffers of the nine bundles, each large enough for the largest chunk
// its count field can announce in a plane of the given width.
struct PlaneBundles {
    explicit PlaneBundles(int max_width);

    uint32_t capacity[kBundleCount];
    std::vector<uint8_t> bytes[kBundleCount];  // every bundle but the DC ones (offsets as int8)
    std::vector<int16_t> dc[2];                // intra, inter
    BundleState state[kBundleCount];
    // Per block column: a scaled block started there on the row above.
    std::vector<uint8_t> scaled_above;
};

}  // namespace fw
