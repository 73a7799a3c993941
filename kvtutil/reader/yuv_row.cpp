// Table-driven reference conversion of one row, and the tables of the SIMD
// routines that must match it byte for byte.
#include "kvtutil/reader/yuv_row.h"

#include "common/cpu/cpu.h"
#include "kvtutil/reader/yuv_tables.h"

namespace fw {
namespace {

// Clamps a sum of table terms to a byte: -20 gives 0, 300 gives 255.
inline uint32_t clamp_byte(int v) { return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v); }

// Column x reads luma[x] and chroma column x >> 1, so columns 2k and 2k + 1 share one chroma pair;
// out moves two pixels per column when doubled. Gray pixels keep byte 3 zero even when an alpha
// row is given.
void convert_row(const YuvRowJob& job, const uint8_t* luma, const uint8_t* alpha, uint32_t* out) {
    const YuvTables& t = yuv_tables();
    const uint32_t step = job.doubled ? 2 : 1;
    for (uint32_t x = job.x0; x < job.x1; ++x, out += step) {
        const int l = t.luma[luma[x]];
        uint32_t pixel;
        if (job.kind == YuvKind::gray) {
            const uint32_t g = clamp_byte(l);
            pixel = g | g << 8 | g << 16;
        } else {
            const uint8_t cr = job.c1[x >> 1];
            const uint8_t cb = job.c2[x >> 1];
            uint32_t b = clamp_byte(l + t.bu[cb]);
            const uint32_t g = clamp_byte(l + t.gu[cb] + t.gv[cr]);
            uint32_t r = clamp_byte(l + t.rv[cr]);
            if (job.kind == YuvKind::old_colour) {
                const uint32_t swap = b;
                b = r;
                r = swap;
            }
            pixel = b | g << 8 | r << 16 | (alpha ? uint32_t{alpha[x]} << 24 : 0u);
        }
        out[0] = pixel;
        if (job.doubled) out[1] = pixel;
    }
}

}  // namespace

// Both rows use the job's c1 and c2, as the rows of a pair share one chroma row.
void yuv_row_ref(const YuvRowJob& job) {
    convert_row(job, job.luma, job.alpha, job.out);
    if (job.luma2) convert_row(job, job.luma2, job.alpha2, job.out2);
}

// Later tests override earlier ones: AVX2 is taken only with both kCpuAvx2 and kCpuFull256, else
// SSE4.1 when its flag is set, else the reference.
void yuv_init(YuvKernels& k, uint32_t flags) {
    k.row = yuv_row_ref;
    if (flags & kCpuSse41) k.row = yuv_row_sse41;
    if ((flags & kCpuAvx2) && (flags & kCpuFull256)) k.row = yuv_row_avx2;
}

namespace {
const KernelTables<YuvKernels> g_tables(yuv_init);
}  // namespace

const YuvKernels& yuv_kernels() { return g_tables.current(); }
const YuvKernels& yuv_kernels_at(uint32_t flags) { return g_tables.at(flags); }

}  // namespace fw
