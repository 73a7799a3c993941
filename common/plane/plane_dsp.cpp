// The plane codec's kernel tables.
#include "common/plane/plane_dsp.h"

#include "common/cpu/cpu.h"
#include "common/plane/coeffs.h"
#include "common/plane/fdct.h"
#include "common/plane/idct.h"
#include "common/plane/quant.h"
#include "common/plane/quantise.h"

namespace fw {
namespace {

// Filled by plane_dsp_init, which receives a flag word; plane_dsp() and plane_dsp_at() only read
// from this object.
const KernelTables<PlaneDsp> g_tables(plane_dsp_init);

}  // namespace

void plane_dsp_init(PlaneDsp& dsp, uint32_t flags) {
    // Every slot starts at the reference kernel, so the table is complete with no flags. The later
    // blocks overwrite slots, so their order matters: AVX2 replaces three SSE4.1 choices and keeps
    // the rest.
    dsp = PlaneDsp{fdct_reference,     idct_put_reference,   idct_add_reference,
                   quantise_reference, dequantise_reference, coefficient_bits_reference};
    if (flags & kCpuSse41) {
        dsp.fdct = fdct_sse41;
        dsp.idct_put = idct_put_sse41;
        dsp.idct_add = idct_add_sse41;
        dsp.quantise = quantise_sse41;
        dsp.dequantise = dequantise_sse41;
        dsp.coefficient_bits = coefficient_bits_sse41;
    }
    // AVX2 alone is not enough; kCpuFull256 must also be set. Otherwise the SSE4.1 or reference
    // choices stay.
    if ((flags & kCpuAvx2) && (flags & kCpuFull256)) {
        dsp.idct_put = idct_put_avx2;
        dsp.idct_add = idct_add_avx2;
        dsp.quantise = quantise_avx2;
    }
}

const PlaneDsp& plane_dsp() { return g_tables.current(); }
const PlaneDsp& plane_dsp_at(uint32_t flags) { return g_tables.at(flags); }

}  // namespace fw
