// Scratch list of candidates gathered for one block or area before reduction.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/analysis/sad.h"

namespace fw {

// Room for every candidate one block can produce: SKIP, FILL, PATTERN, up to
// 256 RUN tolerances, 16 INTRA and 16 INTER quantisers, 128 RESIDUE
// operation counts, MOTION and RAW.
inline constexpr uint32_t kCandidateCapacity = 448;

struct CandidateBuffer {
    Candidate c[kCandidateCapacity];
    uint32_t n = 0;

    void add(uint8_t type, uint32_t param, uint32_t bits, uint32_t error) {
        if (n < kCandidateCapacity) c[n++] = Candidate{bits, error, static_cast<uint16_t>(param), type};
    }
};

// Where the error of a reconstructed 8 x 8 block is measured: against the 64
// samples of the block itself, or, for a scaled block, against the 256
// samples of the 16 x 16 area its enlargement covers.
struct ErrorTarget {
    const uint8_t* samples;
    bool enlarged;

    uint32_t error(const uint8_t recon[64], const SadKernels& sad = sad_kernels()) const {
        return enlarged ? sad.sad_enlarged(recon, samples) : sad.sad64(recon, samples);
    }
};

}  // namespace fw
