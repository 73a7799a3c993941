// Plain inverse transform.
//
// Column pass first: a column whose seven non-DC values are zero yields its DC
// in all eight outputs (what T gives too, without the arithmetic). Then the row
// pass, storing (x + 127) >> 8. Values are carried as uint32_t so that the
// 32-bit wrap is defined; shifts are arithmetic.
#include "common/plane/idct.h"

namespace fw {

namespace {

inline uint32_t sar(uint32_t x, int s) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> s); }
inline uint32_t mul(int32_t a, uint32_t x) { return sar(static_cast<uint32_t>(a) * x, 11); }

constexpr int32_t kA1 = 2896, kA2 = 2217, kA3 = 3784, kA4 = -5352;

// The eight-point transform T over s[0], s[step], ..., written to d likewise.
inline void idct8(const uint32_t* s, ptrdiff_t step, uint32_t* d) {
    const uint32_t s0 = s[0], s1 = s[step], s2 = s[2 * step], s3 = s[3 * step];
    const uint32_t s4 = s[4 * step], s5 = s[5 * step], s6 = s[6 * step], s7 = s[7 * step];
    const uint32_t a0 = s0 + s4, a1 = s0 - s4, a2 = s2 + s6, a3 = mul(kA1, s2 - s6);
    const uint32_t a4 = s5 + s3, a5 = s5 - s3, a6 = s1 + s7, a7 = s1 - s7;
    const uint32_t b0 = a4 + a6;
    const uint32_t b1 = mul(kA3, a5 + a7);
    const uint32_t b2 = mul(kA4, a5) - b0 + b1;
    const uint32_t b3 = mul(kA1, a6 - a4) - b2;
    const uint32_t b4 = mul(kA2, a7) + b3 - b1;
    d[0] = a0 + a2 + b0;
    d[step] = a1 + a3 - a2 + b2;
    d[2 * step] = a1 - a3 + a2 + b3;
    d[3 * step] = a0 - a2 - b4;
    d[4 * step] = a0 - a2 + b4;
    d[5 * step] = a1 - a3 + a2 - b3;
    d[6 * step] = a1 + a3 - a2 - b2;
    d[7 * step] = a0 + a2 - b0;
}

void idct_plain(const int32_t coef[64], uint32_t out[64]) {
    uint32_t tmp[64];
    for (int col = 0; col < 8; ++col) {
        const int32_t* c = coef + col;
        if ((c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56]) == 0) {
            for (int row = 0; row < 8; ++row) tmp[8 * row + col] = static_cast<uint32_t>(c[0]);
        } else {
            uint32_t s[8], d[8];
            for (ptrdiff_t row = 0; row < 8; ++row) s[row] = static_cast<uint32_t>(c[8 * row]);
            idct8(s, 1, d);
            for (int row = 0; row < 8; ++row) tmp[8 * row + col] = d[row];
        }
    }
    for (ptrdiff_t row = 0; row < 8; ++row) {
        uint32_t* r = tmp + 8 * row;
        idct8(r, 1, out + 8 * row);
        for (int k = 0; k < 8; ++k) out[8 * row + k] = sar(out[8 * row + k] + 127, 8);
    }
}

}  // namespace

void idct_put_reference(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    uint32_t out[64];
    idct_plain(coef, out);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) dst[y * stride + x] = static_cast<uint8_t>(out[8 * y + x]);
}

void idct_add_reference(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    uint32_t out[64];
    idct_plain(coef, out);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            dst[y * stride + x] = static_cast<uint8_t>(dst[y * stride + x] + out[8 * y + x]);
}

void idct_reference(const int32_t coef[64], int32_t out[64]) {
    uint32_t tmp[64];
    idct_plain(coef, tmp);
    for (int i = 0; i < 64; ++i) out[i] = static_cast<int32_t>(tmp[i]);
}

}  // namespace fw
