// The plane writer: job check, first pass over the blocks, second pass that
// lays out the bitstream.
#include "orvomake/writer/plane_writer.h"

#include <cstring>
#include <vector>

#include "orvomake/writer/block_coder.h"
#include "orvomake/writer/bundle_store.h"
#include "orvomake/writer/job_check.h"
#include "orvomake/writer/plane_stream.h"

namespace fw {

// The scratch is kept between writes, so the bundle arrays and bit writers reuse their memory.
struct PlaneWriter::Scratch {
    PlaneBundleStore bundles;
    std::vector<BitWriter> row_bits;  // own bits of each block row
    BitWriter stream;
    BitWriter tree_scratch;
    BitWriter block_scratch;
};

PlaneWriter::PlaneWriter() : scratch_(std::make_unique<Scratch>()) {}
PlaneWriter::~PlaneWriter() = default;

PlaneWriteResult PlaneWriter::write(const PlaneWriteJob& job) {
    PlaneWriteResult res;
    // The status starts as kInvalidJob, so every early return below reports it unless it is set
    // otherwise. That includes a row that cannot be coded and an uncodable chunk.
    res.status = PlaneWriteStatus::kInvalidJob;
    if (!check_plane_job(job)) return res;

    Scratch& s = *scratch_;
    const uint32_t bh = job.source.height / 8;
    s.bundles.reset(static_cast<int>(job.source.width), static_cast<int>(job.source.height));
    // row_bits only ever grows, so each row is cleared before it is coded.
    if (s.row_bits.size() < bh) s.row_bits.resize(bh);
    BlockCoder coder(job, s.bundles, s.block_scratch);
    for (uint32_t by = 0; by < bh; ++by) {
        s.row_bits[by].clear();
        if (!coder.code_row(by, s.row_bits[by])) return res;
        // end_row must follow code_row so the row's value counts are recorded before the next row
        // pushes values.
        if (!s.bundles.end_row()) return res;
    }
    s.bundles.finish();

    const PlaneStreamInput in{s.bundles, std::span<const BitWriter>(s.row_bits.data(), bh),
                              static_cast<int>(job.source.width), job.out.size()};
    switch (write_plane_stream(in, s.stream, s.tree_scratch, res.stats)) {
        case StreamStatus::kOk:
            break;
        case StreamStatus::kUncodable:
            return res;
        case StreamStatus::kTooLong:
            res.status = PlaneWriteStatus::kOutputTooSmall;
            return res;
    }
    const std::vector<uint32_t>& words = s.stream.words();
    for (size_t i = 0; i < words.size(); ++i) {
        // Each word is written low byte first, whatever the byte order of the host.
        const uint32_t w = words[i];
        const uint8_t le[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                               static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24)};
        std::memcpy(job.out.data() + 4 * i, le, 4);
    }
    res.bytes = static_cast<uint32_t>(4 * words.size());
    res.status = PlaneWriteStatus::kOk;
    return res;
}

}  // namespace fw
