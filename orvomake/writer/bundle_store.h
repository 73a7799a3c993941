// The values the nine bundles of a plane collect while its blocks are coded,
// and how they are cut into chunks.
//
// Each bundle keeps all its values of the plane in one array, with the value
// count reached after every block row (what a decoder has consumed by then)
// and the end of every chunk. A chunk closes after a block row once it holds
// 512 values or more. It also closes one row earlier when the next row would
// take it past the largest count its count field can carry; a single row that
// needs more values than that cannot be coded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/plane/bundles.h"

namespace fw {

inline constexpr uint32_t kChunkCloseCount = 512;

struct BundleStore {
    std::vector<uint8_t> bytes;        // every bundle but the DC ones (offsets as int8_t)
    std::vector<int16_t> dc;           // intra and inter DC
    uint32_t size = 0;                 // values stored so far
    uint32_t capacity = 0;             // largest count the count field carries
    uint32_t chunk_start = 0;          // first value of the open chunk
    std::vector<uint32_t> chunk_ends;  // one past the last value of each closed chunk
    std::vector<uint32_t> row_ends;    // `size` after each block row

    uint32_t chunk_begin(size_t c) const { return c == 0 ? 0 : chunk_ends[c - 1]; }
    std::span<const uint8_t> chunk_bytes(size_t c) const {
        return {bytes.data() + chunk_begin(c), chunk_ends[c] - chunk_begin(c)};
    }
    std::span<const int8_t> chunk_offsets(size_t c) const {
        return {reinterpret_cast<const int8_t*>(bytes.data()) + chunk_begin(c),
                chunk_ends[c] - chunk_begin(c)};
    }
    std::span<const int16_t> chunk_dc(size_t c) const {
        return {dc.data() + chunk_begin(c), chunk_ends[c] - chunk_begin(c)};
    }
};

class PlaneBundleStore {
public:
    // Sizes every bundle for the most values a plane of `width` x `height`
    // (multiples of 8) can give it, so pushes need no checks; keeps the memory
    // of earlier planes.
    void reset(int width, int height);

    void push(Bundle b, uint8_t v) { store_[b].bytes[store_[b].size++] = v; }
    void push_offset(Bundle b, int v) { push(b, static_cast<uint8_t>(static_cast<int8_t>(v))); }
    void push_dc(Bundle b, int16_t v) { store_[b].dc[store_[b].size++] = v; }

    // Ends a block row: records what the row consumed and closes chunks.
    // Returns false when a bundle's values of this row alone exceed its count
    // field.
    bool end_row();
    // Closes the last chunks after the last row.
    void finish();

    const BundleStore& operator[](int b) const { return store_[b]; }

private:
    BundleStore store_[kBundleCount];
};

}  // namespace fw
