// SSE4.1 row conversion, 16 pixels at a time. The table values are linear in
// the sample with truncation toward zero, so they are computed here exactly as
// sign(d) * ((2|d| * k) >> 16) with d = sample - 128, in 16-bit lanes.
#include <immintrin.h>

#include <utility>

#include "kvtutil/reader/yuv_row.h"

namespace fw {
namespace {

struct Chroma {
    __m128i b, g, r;  // 8 chroma terms each, one per pixel pair
};

// With d = sample - 128 in 16-bit lanes, mulhi of 2|d| by k gives (2|d| * k) >> 16, which is |d| *
// k / 32768 truncated; _mm_sign_epi16 restores the sign and gives 0 for d = 0, matching the
// table's truncation toward zero. For Cr = 200: d = 72, 144 * 52299 >> 16 = 114, the table's value
// too.
inline Chroma chroma_terms(const uint8_t* c1, const uint8_t* c2) {
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i dr =
        _mm_sub_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c1))), bias);
    const __m128i db =
        _mm_sub_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c2))), bias);
    const __m128i ar = _mm_abs_epi16(dr);
    const __m128i ab = _mm_abs_epi16(db);
    const __m128i ar2 = _mm_add_epi16(ar, ar);
    const __m128i ab2 = _mm_add_epi16(ab, ab);
    const __m128i zero = _mm_setzero_si128();
    // 66101 = 2 * 32768 + 565
    const __m128i bu = _mm_sign_epi16(_mm_add_epi16(ab2, _mm_mulhi_epu16(ab2, _mm_set1_epi16(565))), db);
    // The sign comes from -db and -dr because the green tables use 128 - v.
    const __m128i gu = _mm_sign_epi16(_mm_mulhi_epu16(ab2, _mm_set1_epi16(12837)), _mm_sub_epi16(zero, db));
    const __m128i gv = _mm_sign_epi16(_mm_mulhi_epu16(ar2, _mm_set1_epi16(26639)), _mm_sub_epi16(zero, dr));
    const __m128i rv = _mm_sign_epi16(_mm_mulhi_epu16(ar2, _mm_set1_epi16(static_cast<short>(52299))), dr);
    return Chroma{bu, _mm_add_epi16(gu, gv), rv};
}

// l = max(Y - 16, 0) * 19077 >> 14 = ((4 * max(Y - 16, 0)) * 19077) >> 16
inline __m128i luma_term(__m128i y16) {
    return _mm_mulhi_epu16(_mm_slli_epi16(y16, 2), _mm_set1_epi16(19077));
}

// When doubled, each pixel is written twice: p0 p0 p1 p1, then p2 p2 p3 p3.
inline void store_pixels(uint32_t* out, __m128i p, bool doubled) {
    if (!doubled) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(p, p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi32(p, p));
    }
}

}  // namespace

namespace {

// One row (job.luma2 is ignored).
void convert_row(const YuvRowJob& job) {
    uint32_t x = job.x0;
    const uint32_t step = job.doubled ? 2 : 1;
    YuvRowJob part = job;
    if (x & 1) {  // a pixel that starts in the middle of its chroma pair
        // With x0 = 5 the reference writes pixel 5 alone and the vector loop starts at column 6,
        // whose chroma column 3 begins a pair.
        part.x1 = x + 1 < job.x1 ? x + 1 : job.x1;
        yuv_row_ref(part);
        ++x;
    }
    uint32_t* out = job.out + (x - job.x0) * step;
    const __m128i zero = _mm_setzero_si128();
    const __m128i sixteen = _mm_set1_epi8(16);
    // Each step takes 16 luma bytes and 8 bytes of each chroma plane; fewer than 16 remaining
    // columns go to the reference after the loop.
    for (; x + 16 <= job.x1; x += 16, out += 16 * step) {
        // Unsigned saturating subtraction gives 0 for Y up to 16, like the table's max(v - 16, 0).
        const __m128i y =
            _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(job.luma + x)), sixteen);
        const __m128i l_lo = luma_term(_mm_unpacklo_epi8(y, zero));
        const __m128i l_hi = luma_term(_mm_unpackhi_epi8(y, zero));
        __m128i b, g, r, a = zero;
        if (job.kind == YuvKind::gray) {
            b = g = r = _mm_packus_epi16(l_lo, l_hi);
        } else {
            const Chroma c = chroma_terms(job.c1 + x / 2, job.c2 + x / 2);
            // Each chroma term is duplicated for both pixels of its pair; the unsigned saturating
            // pack does what clamp_byte does in the reference.
            b = _mm_packus_epi16(_mm_add_epi16(l_lo, _mm_unpacklo_epi16(c.b, c.b)),
                                 _mm_add_epi16(l_hi, _mm_unpackhi_epi16(c.b, c.b)));
            g = _mm_packus_epi16(_mm_add_epi16(l_lo, _mm_unpacklo_epi16(c.g, c.g)),
                                 _mm_add_epi16(l_hi, _mm_unpackhi_epi16(c.g, c.g)));
            r = _mm_packus_epi16(_mm_add_epi16(l_lo, _mm_unpacklo_epi16(c.r, c.r)),
                                 _mm_add_epi16(l_hi, _mm_unpackhi_epi16(c.r, c.r)));
            if (job.kind == YuvKind::old_colour) std::swap(b, r);
            // Alpha is read only for colour kinds, so gray pixels keep byte 3 zero as in the
            // reference.
            if (job.alpha) a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.alpha + x));
        }
        // Byte interleaves of B with G and R with A, then 16-bit interleaves, give B, G, R, A
        // pixels in column order, four per register.
        const __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
        const __m128i ra_lo = _mm_unpacklo_epi8(r, a), ra_hi = _mm_unpackhi_epi8(r, a);
        store_pixels(out, _mm_unpacklo_epi16(bg_lo, ra_lo), job.doubled);
        store_pixels(out + 4 * step, _mm_unpackhi_epi16(bg_lo, ra_lo), job.doubled);
        store_pixels(out + 8 * step, _mm_unpacklo_epi16(bg_hi, ra_hi), job.doubled);
        store_pixels(out + 12 * step, _mm_unpackhi_epi16(bg_hi, ra_hi), job.doubled);
    }
    if (x < job.x1) {
        part.x0 = x;
        part.x1 = job.x1;
        part.out = out;
        yuv_row_ref(part);
    }
}

}  // namespace

// The SSE4.1 routine converts the rows of a pair one after the other.
void yuv_row_sse41(const YuvRowJob& job) {
    YuvRowJob one = job;
    one.luma2 = nullptr;
    // luma2 is cleared because convert_row handles one row; the second call reuses the same chroma
    // pointers.
    convert_row(one);
    if (!job.luma2) return;
    one.luma = job.luma2;
    one.alpha = job.alpha2;
    one.out = job.out2;
    convert_row(one);
}

}  // namespace fw
