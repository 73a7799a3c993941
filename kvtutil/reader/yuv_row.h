// One row of the picture copy: luma, the chroma row it shares with its pair, and
// optionally alpha, converted to 32-bit pixels. Every routine gives exactly the
// same bytes as the table-driven reference.
#pragma once

#include <cstdint>

namespace fw {

enum class YuvKind : uint8_t {
    colour,      // B = l + BU(Cb), G = l + GU(Cb) + GV(Cr), R = l + RV(Cr)
    old_colour,  // the same colours with bytes 0 and 2 exchanged ('f'/'g' files)
    gray,        // B = G = R = l, byte 3 zero
};

struct YuvRowJob {
    const uint8_t* luma;   // row start (source x = 0)
    const uint8_t* c1;     // first coded chroma plane (Cr), row start
    const uint8_t* c2;     // second coded chroma plane (Cb), row start
    const uint8_t* alpha;  // alpha row start, or null for byte 3 = 0
    uint32_t* out;         // pixel written for source x = x0
    uint32_t x0, x1;       // source columns [x0, x1)
    YuvKind kind;
    bool doubled;  // each pixel written twice
    // Optional second luma row on the same chroma row (the other row of the
    // pair), converted the same way into out2; the kernels compute the chroma
    // terms once for both. Null: one row.
    const uint8_t* luma2 = nullptr;
    const uint8_t* alpha2 = nullptr;  // its alpha row, or null as for alpha
    uint32_t* out2 = nullptr;         // pixel written for source x = x0
};

using YuvRowFn = void (*)(const YuvRowJob& job);

void yuv_row_ref(const YuvRowJob& job);
void yuv_row_sse41(const YuvRowJob& job);
void yuv_row_avx2(const YuvRowJob& job);

// The colour conversion's kernel family.
struct YuvKernels {
    YuvRowFn row;
};

// Fills the table for a flag word (common/cpu/cpu.h). The tables are filled at
// start-up and never change: any thread may use them.
void yuv_init(YuvKernels& kernels, uint32_t flags);

// The kernels for the flags in effect, and for a flag word (cut to what the
// processor runs; yuv_kernels_at(0) is the reference).
const YuvKernels& yuv_kernels();
const YuvKernels& yuv_kernels_at(uint32_t flags);

}  // namespace fw
