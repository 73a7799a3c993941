// First pass of the plane writer: codes each block by its decided type. Bundle
// values go to the plane's bundle store, the block's own bits (run flags,
// coefficient and residue data) to the writer of its block row, and the
// samples a decoder will rebuild to the reconstruction.
#pragma once

#include <cstdint>

#include "common/plane/bitwriter.h"
#include "orvomake/writer/bundle_store.h"
#include "orvomake/writer/plane_writer.h"

namespace fw {

class BlockCoder {
public:
    // The job must have passed check_plane_job. `scratch` holds a block's
    // residue bits while they are read back.
    BlockCoder(const PlaneWriteJob& job, PlaneBundleStore& bundles, BitWriter& scratch)
        : job_(job), bundles_(bundles), scratch_(scratch) {}

    // Codes block row `by`. Returns false when a block's data cannot be sent
    // (a coefficient of -32768).
    bool code_row(uint32_t by, BitWriter& own);

private:
    bool code_block(uint32_t bx, uint32_t by, const BlockDecision& d, BitWriter& own);
    bool code_scaled(uint32_t bx, uint32_t by, uint8_t sub_type, uint16_t param, BitWriter& own);
    // RUN, INTRA, PATTERN or RAW coding of 64 samples (pitch 8) into `out`.
    bool code_content(uint8_t type, uint16_t param, const uint8_t src[64], uint8_t out[64], BitWriter& own);
    void code_run(uint16_t param, const uint8_t src[64], uint8_t out[64], BitWriter& own);
    void code_pattern(uint16_t param, const uint8_t src[64], uint8_t out[64]);
    bool code_intra(uint16_t q, const uint8_t src[64], uint8_t out[64], BitWriter& own);
    bool code_inter(uint16_t q, const uint8_t src[64], const uint8_t* moved, uint8_t* dst, BitWriter& own);
    void code_residue(uint16_t m, const uint8_t src[64], const uint8_t* moved, uint8_t* dst, BitWriter& own);

    const uint8_t* moved_block(uint32_t bx, uint32_t by, const BlockDecision& d) const;
    uint8_t* recon_at(uint32_t x, uint32_t y) const { return job_.recon + y * job_.recon_stride + x; }

    const PlaneWriteJob& job_;
    PlaneBundleStore& bundles_;
    BitWriter& scratch_;
};

}  // namespace fw
