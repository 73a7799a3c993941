// AVX2 row conversion, 32 pixels at a time; the same arithmetic as the SSE4.1
// routine (see there), with the lane order restored after each in-lane step.
#include <immintrin.h>

#include <utility>

#include "kvtutil/reader/yuv_row.h"

namespace fw {
namespace {

struct Chroma {
    __m256i b, g, r;  // 16 chroma terms each, one per pixel pair
};

inline Chroma chroma_terms(const uint8_t* c1, const uint8_t* c2) {
    const __m256i bias = _mm256_set1_epi16(128);
    const __m256i dr =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c1))), bias);
    const __m256i db =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c2))), bias);
    const __m256i ar = _mm256_abs_epi16(dr);
    const __m256i ab = _mm256_abs_epi16(db);
    const __m256i ar2 = _mm256_add_epi16(ar, ar);
    const __m256i ab2 = _mm256_add_epi16(ab, ab);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bu =
        _mm256_sign_epi16(_mm256_add_epi16(ab2, _mm256_mulhi_epu16(ab2, _mm256_set1_epi16(565))), db);
    const __m256i gu =
        _mm256_sign_epi16(_mm256_mulhi_epu16(ab2, _mm256_set1_epi16(12837)), _mm256_sub_epi16(zero, db));
    const __m256i gv =
        _mm256_sign_epi16(_mm256_mulhi_epu16(ar2, _mm256_set1_epi16(26639)), _mm256_sub_epi16(zero, dr));
    const __m256i rv =
        _mm256_sign_epi16(_mm256_mulhi_epu16(ar2, _mm256_set1_epi16(static_cast<short>(52299))), dr);
    return Chroma{bu, _mm256_add_epi16(gu, gv), rv};
}

inline __m256i luma_term(__m256i y16) {
    return _mm256_mulhi_epu16(_mm256_slli_epi16(y16, 2), _mm256_set1_epi16(19077));
}

// Pixel-pair duplicates of 16 terms, as pixels 0..15 and 16..31.
inline void pair_up(__m256i c, __m256i& lo, __m256i& hi) {
    const __m256i q = _mm256_permute4x64_epi64(c, 0xD8);
    lo = _mm256_unpacklo_epi16(q, q);
    hi = _mm256_unpackhi_epi16(q, q);
}

// Saturated bytes of pixels 0..15 (lo) and 16..31 (hi), in order.
inline __m256i pack_bytes(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
}

inline void store8(uint32_t* out, __m256i p, bool doubled) {
    if (!doubled) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), p);
    } else {
        const __m256i d0 = _mm256_unpacklo_epi32(p, p);
        const __m256i d1 = _mm256_unpackhi_epi32(p, p);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(d0, d1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(d0, d1, 0x31));
    }
}

// The chroma terms of 32 pixels, each duplicated for its pixel pair: pixels
// 0..15 (lo) and 16..31 (hi).
struct PairTerms {
    __m256i b_lo, b_hi, g_lo, g_hi, r_lo, r_hi;
};

inline PairTerms pair_terms(const uint8_t* c1, const uint8_t* c2) {
    const Chroma c = chroma_terms(c1, c2);
    PairTerms t;
    pair_up(c.b, t.b_lo, t.b_hi);
    pair_up(c.g, t.g_lo, t.g_hi);
    pair_up(c.r, t.r_lo, t.r_hi);
    return t;
}

// 32 pixels of one luma row from x on, with the chroma terms already made.
// The kind and the doubling are template arguments so that the loop carries
// no tests of them.
template <YuvKind kKind, bool kDoubled>
inline void convert32(const uint8_t* luma, const uint8_t* alpha, uint32_t* out, uint32_t x,
                      const PairTerms& c) {
    constexpr uint32_t step = kDoubled ? 2 : 1;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i y = _mm256_subs_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x)),
                                       _mm256_set1_epi8(16));
    const __m256i l_lo = luma_term(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(y)));
    const __m256i l_hi = luma_term(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(y, 1)));
    __m256i b, g, r, a = zero;
    if constexpr (kKind == YuvKind::gray) {
        b = g = r = pack_bytes(l_lo, l_hi);
    } else {
        b = pack_bytes(_mm256_add_epi16(l_lo, c.b_lo), _mm256_add_epi16(l_hi, c.b_hi));
        g = pack_bytes(_mm256_add_epi16(l_lo, c.g_lo), _mm256_add_epi16(l_hi, c.g_hi));
        r = pack_bytes(_mm256_add_epi16(l_lo, c.r_lo), _mm256_add_epi16(l_hi, c.r_hi));
        if constexpr (kKind == YuvKind::old_colour) std::swap(b, r);
        if (alpha) a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + x));
    }
    // In-lane interleaves give pixels 0..7 | 16..23 and 8..15 | 24..31.
    const __m256i bg_lo = _mm256_unpacklo_epi8(b, g), bg_hi = _mm256_unpackhi_epi8(b, g);
    const __m256i ra_lo = _mm256_unpacklo_epi8(r, a), ra_hi = _mm256_unpackhi_epi8(r, a);
    const __m256i p0 = _mm256_unpacklo_epi16(bg_lo, ra_lo);  // 0..3   | 16..19
    const __m256i p1 = _mm256_unpackhi_epi16(bg_lo, ra_lo);  // 4..7   | 20..23
    const __m256i p2 = _mm256_unpacklo_epi16(bg_hi, ra_hi);  // 8..11  | 24..27
    const __m256i p3 = _mm256_unpackhi_epi16(bg_hi, ra_hi);  // 12..15 | 28..31
    store8(out, _mm256_permute2x128_si256(p0, p1, 0x20), kDoubled);
    store8(out + 8 * step, _mm256_permute2x128_si256(p2, p3, 0x20), kDoubled);
    store8(out + 16 * step, _mm256_permute2x128_si256(p0, p1, 0x31), kDoubled);
    store8(out + 24 * step, _mm256_permute2x128_si256(p2, p3, 0x31), kDoubled);
}

// The whole 32-column blocks of [x, x1) for one or two rows; returns where
// they end.
template <YuvKind kKind, bool kDoubled>
uint32_t convert_blocks(const YuvRowJob& job, uint32_t x, uint32_t*& out, uint32_t*& out2) {
    constexpr uint32_t step = kDoubled ? 2 : 1;
    const uint8_t *luma = job.luma, *luma2 = job.luma2, *c1 = job.c1, *c2 = job.c2;
    const uint8_t *alpha = job.alpha, *alpha2 = job.alpha2;
    const uint32_t x1 = job.x1;
    uint32_t *o = out, *o2 = out2;
    PairTerms c{};
    for (; x + 32 <= x1; x += 32) {
        if constexpr (kKind != YuvKind::gray) c = pair_terms(c1 + x / 2, c2 + x / 2);
        convert32<kKind, kDoubled>(luma, alpha, o, x, c);
        o += 32 * step;
        if (o2) {
            convert32<kKind, kDoubled>(luma2, alpha2, o2, x, c);
            o2 += 32 * step;
        }
    }
    out = o;
    out2 = o2;
    return x;
}

template <YuvKind kKind>
uint32_t convert_blocks(const YuvRowJob& job, uint32_t x, uint32_t*& out, uint32_t*& out2) {
    return job.doubled ? convert_blocks<kKind, true>(job, x, out, out2)
                       : convert_blocks<kKind, false>(job, x, out, out2);
}

}  // namespace

// A row pair shares its chroma terms: they are made once per 32 columns.
void yuv_row_avx2(const YuvRowJob& job) {
    uint32_t x = job.x0;
    const uint32_t step = job.doubled ? 2 : 1;
    YuvRowJob part = job;
    if (x & 1) {
        part.x1 = x + 1 < job.x1 ? x + 1 : job.x1;
        yuv_row_ref(part);
        ++x;
    }
    const uint32_t skip = (x - job.x0) * step;
    uint32_t* out = job.out + skip;
    uint32_t* out2 = job.luma2 ? job.out2 + skip : nullptr;
    switch (job.kind) {
        case YuvKind::colour:
            x = convert_blocks<YuvKind::colour>(job, x, out, out2);
            break;
        case YuvKind::old_colour:
            x = convert_blocks<YuvKind::old_colour>(job, x, out, out2);
            break;
        case YuvKind::gray:
            x = convert_blocks<YuvKind::gray>(job, x, out, out2);
            break;
    }
    if (x < job.x1) {
        part.x0 = x;
        part.x1 = job.x1;
        part.out = out;
        part.out2 = out2;
        yuv_row_ref(part);
    }
}

}  // namespace fw
