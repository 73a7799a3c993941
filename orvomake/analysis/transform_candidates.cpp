// INTRA, INTER and RESIDUE candidates: exact bit counts of the coefficient
// and residue data, errors of the reconstruction a decoder would make.
#include "orvomake/analysis/transform_candidates.h"

#include <cstdlib>
#include <cstring>

#include "common/plane/coeffs.h"
#include "common/plane/fdct.h"
#include "common/plane/idct.h"
#include "common/plane/plane_dsp.h"
#include "common/plane/quant.h"
#include "common/plane/quant_tables.h"
#include "common/plane/quantise.h"
#include "common/plane/residue.h"

namespace fw {

namespace {

// Largest inter DC a chunk can start with: its first value is sent as a
// 10-bit magnitude.
constexpr int kInterDcLimit = 1023;

// Exact coefficient bits over a run of quantisers: coarser quantisers often
// leave the same coefficients, which then cost the same bits.
class CoefficientBitCache {
public:
    explicit CoefficientBitCache(const PlaneDsp& dsp) : dsp_(dsp) {}

    uint32_t bits_of(const int16_t c[64]) {
        if (!valid_ || std::memcmp(c + 1, prev_ + 1, 63 * sizeof(int16_t)) != 0) {
            bits_ = dsp_.coefficient_bits(c);
            std::memcpy(prev_, c, sizeof prev_);
            valid_ = true;
        }
        return bits_;
    }

private:
    const PlaneDsp& dsp_;
    int16_t prev_[64];
    uint32_t bits_ = 0;
    bool valid_ = false;
};

bool ac_all_zero(const int16_t c[64]) {
    for (int i = 1; i < 64; ++i)
        if (c[i] != 0) return false;
    return true;
}

}  // namespace

void add_intra_candidates(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                          CandidateBuffer& out) {
    const QuantTables& tables = quant_tables();
    const SadKernels& sad = sad_kernels();
    int32_t F[64], D[64];
    int16_t c[64];
    uint8_t recon[64];
    // The kernel table is looked up once for the sixteen quantisers.
    const PlaneDsp& dsp = plane_dsp();
    CoefficientBitCache bits(dsp);
    fdct_intra(block, 8, F);
    for (int q = 0; q < kQuantisers; ++q) {
        dsp.quantise(F, tables.intra_recip[q], c);
        if (ac_all_zero(c)) return;
        const uint32_t coef_bits = bits.bits_of(c);
        if (coef_bits == 0) continue;  // a coefficient the data cannot carry
        dsp.dequantise(c, tables.intra[q], D);
        dsp.idct_put(D, recon, 8);
        out.add(kBlockIntra, static_cast<uint32_t>(q), costs.intra_dc + 256 * coef_bits,
                target.error(recon, sad));
    }
}

void add_inter_candidates(const uint8_t block[64], const uint8_t moved[64], const CostModel& costs,
                          CandidateBuffer& out) {
    const QuantTables& tables = quant_tables();
    const SadKernels& sad = sad_kernels();
    int32_t F[64], D[64];
    int16_t c[64];
    uint8_t recon[64];
    const PlaneDsp& dsp = plane_dsp();
    CoefficientBitCache bits(dsp);
    fdct_inter(block, 8, moved, 8, F);
    for (int q = 0; q < kQuantisers; ++q) {
        dsp.quantise(F, tables.inter_recip[q], c);
        const bool last = ac_all_zero(c);
        const uint32_t coef_bits = bits.bits_of(c);
        if (coef_bits != 0 && std::abs(static_cast<int>(c[0])) <= kInterDcLimit) {
            dsp.dequantise(c, tables.inter[q], D);
            std::memcpy(recon, moved, 64);
            dsp.idct_add(D, recon, 8);
            out.add(kBlockInter, static_cast<uint32_t>(q),
                    costs.inter_dc + costs.motion_vector + 256 * coef_bits, sad.sad64(recon, block));
        }
        if (last) return;
    }
}

void add_residue_candidates(const uint8_t block[64], const uint8_t moved[64], const CostModel& costs,
                            CandidateBuffer& out) {
    int16_t diff[64];
    for (int i = 0; i < 64; ++i) diff[i] = static_cast<int16_t>(block[i] - moved[i]);
    ResidueOp ops[kMaxResidueOps];
    uint32_t total_bits = 0;
    const int count = trace_residue(diff, ops, total_bits);
    if (count <= 0) return;

    // Replay: each operation changes one sample of the reconstruction, so the
    // error is kept up to date one sample at a time.
    uint8_t recon[64];
    std::memcpy(recon, moved, 64);
    uint32_t err = sad_kernels().sad64(recon, block);
    const uint32_t fixed = costs.motion_vector + 7 * 256;
    for (int k = 0; k < count && k < 128; ++k) {
        const ResidueOp& op = ops[k];
        const uint8_t now = static_cast<uint8_t>(moved[op.index] + op.value);
        err -= static_cast<uint32_t>(std::abs(recon[op.index] - block[op.index]));
        err += static_cast<uint32_t>(std::abs(now - block[op.index]));
        recon[op.index] = now;
        out.add(kBlockResidue, static_cast<uint32_t>(k), fixed + 256 * op.end_bit, err);
        if (err == 0) return;
    }
}

}  // namespace fw
