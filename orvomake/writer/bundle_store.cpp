// Bundle value storage and chunk cutting of the plane writer.
#include "orvomake/writer/bundle_store.h"

namespace fw {

namespace {

// Most values one 8 x 8 block can add to a bundle.
uint32_t values_per_block(Bundle b) {
    // RAW can add 64 colors and RUN up to 64 run lengths per block, a pattern 8 bytes, every other
    // bundle one value.
    switch (b) {
        case kBundleColors:
            return 64;
        case kBundlePatterns:
            return 8;
        case kBundleRuns:
            return 64;
        default:
            return 1;
    }
}

}  // namespace

// Value buffers only grow, so a reset to a smaller plane keeps their memory. capacity is the
// largest count a bundle_count_width-bit field holds: 5 bits give 31.
void PlaneBundleStore::reset(int width, int height) {
    const size_t blocks = static_cast<size_t>(width / 8) * static_cast<size_t>(height / 8);
    for (int i = 0; i < kBundleCount; ++i) {
        const Bundle b = static_cast<Bundle>(i);
        BundleStore& s = store_[i];
        const size_t room = blocks * values_per_block(b);
        if (b == kBundleIntraDc || b == kBundleInterDc) {
            if (s.dc.size() < room) s.dc.resize(room);
        } else if (s.bytes.size() < room) {
            s.bytes.resize(room);
        }
        s.size = 0;
        s.chunk_start = 0;
        s.capacity = (1u << bundle_count_width(b, width)) - 1;
        s.chunk_ends.clear();
        s.row_ends.clear();
        s.row_ends.reserve(static_cast<size_t>(height / 8));
    }
}

// Runs after each block row. A chunk over capacity is cut at the last row end if it holds earlier
// rows; if one row alone overflows, the plane fails. A chunk reaching kChunkCloseCount is closed.
bool PlaneBundleStore::end_row() {
    for (BundleStore& s : store_) {
        const uint32_t row_start = s.row_ends.empty() ? 0 : s.row_ends.back();
        if (s.size - s.chunk_start > s.capacity && row_start > s.chunk_start) {
            s.chunk_ends.push_back(row_start);
            s.chunk_start = row_start;
        }
        if (s.size - s.chunk_start > s.capacity) return false;
        if (s.size - s.chunk_start >= kChunkCloseCount) {
            s.chunk_ends.push_back(s.size);
            s.chunk_start = s.size;
        }
        s.row_ends.push_back(s.size);
    }
    return true;
}

// Closes each bundle's last open chunk; empty tails add no chunk.
void PlaneBundleStore::finish() {
    for (BundleStore& s : store_) {
        if (s.size > s.chunk_start) {
            s.chunk_ends.push_back(s.size);
            s.chunk_start = s.size;
        }
    }
}

}  // namespace fw
