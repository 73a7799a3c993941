// Forward AAN transform, plain reference and kernel choice. Each
// multiplication by a constant (1448, 784, 1108, 2676, all over 2048) takes its
// product in 64 bits: on high-contrast blocks the column pass sees sums of four
// row outputs, and their products no longer fit in 32 bits.
#include "common/plane/fdct.h"

namespace fw {

namespace {

inline int32_t mul11(int64_t x, int32_t constant) { return static_cast<int32_t>((x * constant) >> 11); }

// One eight-point pass over x[0], x[step], ... x[7 * step], in place.
inline void fdct8(int32_t* x, ptrdiff_t step) {
    const int32_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    const int32_t x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    const int32_t t0 = x0 + x7, t1 = x1 + x6, t2 = x2 + x5, t3 = x3 + x4;
    const int32_t d0 = x0 - x7, d1 = x1 - x6, d2 = x2 - x5, d3 = x3 - x4;

    const int32_t z1 = mul11(int64_t{t1} - t2 + t0 - t3, 1448);
    x[0] = t0 + t3 + t1 + t2;
    x[4 * step] = t0 + t3 - t1 - t2;
    x[2 * step] = t0 - t3 + z1;
    x[6 * step] = t0 - t3 - z1;

    const int32_t p = d3 + d2, q = d1 + d0;
    const int32_t z3 = mul11(int64_t{d2} + d1, 1448);
    const int32_t z5 = mul11(int64_t{p} - q, 784);
    const int32_t z2 = z5 + mul11(p, 1108);
    const int32_t z4 = z5 + mul11(q, 2676);
    x[5 * step] = d0 - z3 + z2;
    x[3 * step] = d0 - z3 - z2;
    x[1 * step] = d0 + z3 + z4;
    x[7 * step] = d0 + z3 - z4;
}

}  // namespace

void fdct_reference(const int16_t in[64], int32_t out[64]) {
    for (int i = 0; i < 64; ++i) out[i] = in[i] * 256;
    for (ptrdiff_t row = 0; row < 8; ++row) fdct8(out + 8 * row, 1);
    for (int col = 0; col < 8; ++col) fdct8(out + col, 8);
}

void fdct_intra(const uint8_t* src, ptrdiff_t stride, int32_t out[64]) {
    int16_t block[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) block[8 * y + x] = src[y * stride + x];
    fdct(block, out);
}

void fdct_inter(const uint8_t* src, ptrdiff_t src_stride, const uint8_t* ref, ptrdiff_t ref_stride,
                int32_t out[64]) {
    int16_t block[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            block[8 * y + x] = static_cast<int16_t>(src[y * src_stride + x] - ref[y * ref_stride + x]);
    fdct(block, out);
}

}  // namespace fw
