// Second pass of the plane writer: chooses the trees from the symbol
// histograms, then lays out the plane bitstream: tree descriptors, and for
// each block row the chunks a decoder is due to read at its start followed by
// the row's own block bits, then padding to a 32-bit boundary.
#pragma once

#include <cstdint>
#include <span>

#include "common/plane/bitwriter.h"
#include "orvomake/writer/bundle_store.h"
#include "orvomake/writer/plane_writer.h"

namespace fw {

enum class StreamStatus {
    kOk,
    kUncodable,  // a chunk's DC values cannot be sent
    kTooLong,    // the bitstream grew past `max_bytes`
};

struct PlaneStreamInput {
    const PlaneBundleStore& bundles;
    std::span<const BitWriter> row_bits;  // own bits of each block row
    int width = 0;
    size_t max_bytes = 0;
};

// Writes the bitstream into `out` (cleared first) and fills `stats` (indexed
// like RateKind) from the chunk bits of each bundle.
StreamStatus write_plane_stream(const PlaneStreamInput& in, BitWriter& out, BitWriter& scratch,
                                PlaneWriteStat (&stats)[kStatKinds]);

}  // namespace fw
