// SSE4.1 filter kernels. The resampler sums the same products in the same
// order as the plain kernels (two channels per register, no fused
// multiply-add), the tone steps divide in single precision where every
// quotient is exact, and the de-noise sorts 16 bytes at a time.
#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "filter_kernels.h"
#include "simd_common.h"

namespace fw::input::filters {

namespace {

// Sums one destination pixel as the weighted total of its counts[x] source pixels, reading the
// weights and indices from table row x (x * stride entries in), with channels 0 and 1 in lo and
// channels 2 and 3 in hi. A count of zero stores four zeros.
void horizontal_one(const HorizontalJob& job, uint32_t x) {
    const Contributions& c = job.across;
    const double* w = c.weights + size_t{x} * c.stride;
    const uint32_t* idx = c.indices + size_t{x} * c.stride;
    __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
    for (uint32_t t = 0; t < c.counts[x]; ++t) {
        const double* p = job.row + size_t{idx[t]} * 4;
        const __m128d wt = _mm_set1_pd(w[t]);
        lo = _mm_add_pd(lo, _mm_mul_pd(wt, _mm_loadu_pd(p)));
        hi = _mm_add_pd(hi, _mm_mul_pd(wt, _mm_loadu_pd(p + 2)));
    }
    _mm_storeu_pd(job.out + size_t{x} * 4, lo);
    _mm_storeu_pd(job.out + size_t{x} * 4 + 2, hi);
}

// Two destination pixels with the same tap count at once (independent sums,
// each in the plain kernel's order); others one at a time.
void horizontal_sse41(const HorizontalJob& job) {
    const Contributions& c = job.across;
    uint32_t x = 0;
    for (; x + 2 <= job.columns; x += 2) {
        const uint32_t n = c.counts[x];
        // The shared loop below runs a single tap count, so a pair whose counts differ falls back
        // to two single-pixel passes.
        if (c.counts[x + 1] != n) {
            horizontal_one(job, x);
            horizontal_one(job, x + 1);
            continue;
        }
        const double* w = c.weights + size_t{x} * c.stride;
        const uint32_t* idx = c.indices + size_t{x} * c.stride;
        // Pixel x + 1's table row starts stride entries after pixel x's row, hence the s offset on
        // the indices and weights.
        const size_t s = c.stride;
        // a0/a1 accumulate pixel x and b0/b1 accumulate pixel x + 1, so the two sums never mix and
        // each still adds its taps in order.
        __m128d a0 = _mm_setzero_pd(), a1 = a0, b0 = a0, b1 = a0;
        for (uint32_t t = 0; t < n; ++t) {
            const double* p = job.row + size_t{idx[t]} * 4;
            const double* q = job.row + size_t{idx[s + t]} * 4;
            const __m128d wp = _mm_set1_pd(w[t]), wq = _mm_set1_pd(w[s + t]);
            a0 = _mm_add_pd(a0, _mm_mul_pd(wp, _mm_loadu_pd(p)));
            a1 = _mm_add_pd(a1, _mm_mul_pd(wp, _mm_loadu_pd(p + 2)));
            b0 = _mm_add_pd(b0, _mm_mul_pd(wq, _mm_loadu_pd(q)));
            b1 = _mm_add_pd(b1, _mm_mul_pd(wq, _mm_loadu_pd(q + 2)));
        }
        // The two destination pixels are adjacent: eight doubles, with x's four channels first.
        double* out = job.out + size_t{x} * 4;
        _mm_storeu_pd(out, a0);
        _mm_storeu_pd(out + 2, a1);
        _mm_storeu_pd(out + 4, b0);
        _mm_storeu_pd(out + 6, b1);
    }
    // The odd last column, if there is one.
    for (; x < job.columns; ++x) horizontal_one(job, x);
}

// Two channel sums to two rounded channel values (in the low two int32 lanes).
__m128i round_pair(__m128d v) {
    // Sums of 254.5 and above are forced to 255 instead of being biased and truncated. For
    // example, 254.5 plus the bias truncates to 254, but the mask makes it 255. Below that, a sum
    // of 100.6 becomes 101.1 and truncates to 101, while 100.4 becomes 100.9 and truncates to 100.
    const __m128d high = _mm_cmpge_pd(v, _mm_set1_pd(254.5));
    __m128d t = _mm_add_pd(v, _mm_set1_pd(kRoundingBias));
    t = _mm_blendv_pd(t, _mm_set1_pd(255.0), high);
    // Negative sums, which come from negative bicubic lobes, are clamped to 0 before truncation.
    t = _mm_max_pd(t, _mm_setzero_pd());
    return _mm_cvttpd_epi32(t);
}

// For each column, takes the weighted sum of that column across the job's taps rows, then rounds
// the four channel sums to one 32-bit pixel.
void vertical_sse41(const VerticalJob& job) {
    for (uint32_t x = 0; x < job.columns; ++x) {
        __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
        for (uint32_t t = 0; t < job.taps; ++t) {
            const double* v = job.rows[t] + size_t{x} * 4;
            const __m128d wt = _mm_set1_pd(job.weights[t]);
            lo = _mm_add_pd(lo, _mm_mul_pd(wt, _mm_loadu_pd(v)));
            hi = _mm_add_pd(hi, _mm_mul_pd(wt, _mm_loadu_pd(v + 2)));
        }
        // Joins the four int32 channel values in channel order.
        const __m128i q = _mm_unpacklo_epi64(round_pair(lo), round_pair(hi));
        // The values are already 0..255, so both unsigned saturating packs only narrow them. The
        // pixel ends up in the lowest four bytes.
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(q, q), _mm_setzero_si128());
        const int32_t pixel = _mm_cvtsi128_si32(bytes);
        // memcpy writes the four bytes without assuming dest is aligned.
        std::memcpy(job.dest + size_t{x} * 4, &pixel, 4);
    }
}

// Contrast and brightness on four channel values (int32 lanes).
__m128i tone_channels(__m128i c, const ToneJob& job) {
    // With contrast h, channels at or below h go to 0 and channels above 254 - h go to 255. Others
    // map to (c - h) * 255 / (255 - 2h), truncated. For example, h = 10 and c = 100 give 22950 /
    // 235 = 97.6, so 97.
    if (job.contrast) {
        const int32_t h = static_cast<int32_t>(job.contrast);
        const __m128i high = _mm_cmpgt_epi32(c, _mm_set1_epi32(254 - h));
        const __m128i low = _mm_cmplt_epi32(c, _mm_set1_epi32(h + 1));
        const __m128 num =
            _mm_cvtepi32_ps(_mm_mullo_epi32(_mm_sub_epi32(c, _mm_set1_epi32(h)), _mm_set1_epi32(255)));
        // For h of 128 or more, 255 - 2h drops to 1 or below, so the divisor is held at 1. In that
        // range every channel is caught by the high or low mask, so the quotient itself is never
        // used.
        const __m128 den = _mm_set1_ps(static_cast<float>(std::max(255 - 2 * h, 1)));
        // Bright channels win over dark ones, as in the plain kernel.
        const __m128i q = _mm_andnot_si128(low, _mm_cvttps_epi32(_mm_div_ps(num, den)));
        // The masks are all-ones or all-zero per 32-bit lane, so this byte blend acts per lane.
        c = _mm_blendv_epi8(q, _mm_set1_epi32(255), high);
    }
    // Brightness is a percentage: c * p / 100, truncated and capped at 255. For example, 150 turns
    // 100 into 150 and 200 into 255. Capping p at 25600 keeps c * p at or below 6528000, under
    // 2^24, so every product is exact in float.
    if (job.brightness != 100) {
        const float p = static_cast<float>(std::min<uint32_t>(job.brightness, 25600));
        const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(c), _mm_set1_ps(p));
        c = _mm_min_epi32(_mm_cvttps_epi32(_mm_div_ps(v, _mm_set1_ps(100.0f))), _mm_set1_epi32(255));
    }
    return c;
}

// Processes four pixels per step: first the optional black clamp, then the channel steps. The tail
// goes to tone_tail.
void tone_sse41(uint32_t* pixels, size_t count, const ToneJob& job) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i clamp = _mm_set1_epi8(static_cast<char>(std::min<uint32_t>(job.black_clamp, 255)));
    // Decided once per call so that the identity settings skip the per-channel work.
    const bool per_channel = job.contrast || job.brightness != 100;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        if (job.black_clamp) {
            // A byte of all-ones in le means that byte of the pixel is at most the clamp value.
            const __m128i le = _mm_cmpeq_epi8(_mm_max_epu8(p, clamp), clamp);
            // ORing in the top byte makes alpha always pass, so a pixel counts as dark only when
            // its blue, green and red are all at or below the clamp.
            const __m128i dark = _mm_cmpeq_epi32(_mm_or_si128(le, top), _mm_set1_epi32(-1));
            // Dark pixels lose their colour bytes but keep alpha. For example, with a clamp of 16,
            // 0x80101010 becomes 0x80000000.
            p = _mm_andnot_si128(_mm_and_si128(dark, colour), p);
        }
        if (per_channel) {
            // Blue, green and red of each pixel through the channel steps.
            __m128i out = _mm_and_si128(p, top);
            for (int k = 0; k < 3; ++k) {
                const __m128i c = _mm_and_si128(_mm_srli_epi32(p, 8 * k), _mm_set1_epi32(0xFF));
                // Each tone_channels result lies in 0..255, so shifted back it fills only its own
                // byte.
                out = _mm_or_si128(out, _mm_slli_epi32(tone_channels(c, job), 8 * k));
            }
            p = out;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), p);
    }
    // Hands over the 0 to 3 pixels left.
    tone_tail(pixels + i, count - i, job);
}

// Works on bytes: each output byte is the capped median of the same channel in the 3 x 3
// neighbourhood. Offsets 4..end exclude the first and last pixel of the row.
void denoise_row_sse41(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out,
                       uint32_t width) {
    // end is the byte offset of the last pixel. For width 3 it is 8, so the vector loop never runs
    // and everything goes to the tail.
    const size_t end = size_t{width} * 4 - 4;
    size_t b = 4;
    // Sixteen bytes are four pixels per step. The furthest read, b + 4 + 15, stays below end + 4,
    // which is the row's length in bytes.
    for (; b + 16 <= end; b += 16) {
        __m128i v[9];
        int n = 0;
        for (const uint8_t* r : {above, row, below})
            for (const size_t at : {b - 4, b, b + 4})
                v[n++] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at));
        // Unsigned byte min and max make the network sort each byte lane on its own. The char cast
        // keeps the bit pattern of 251..254.
        const __m128i m = capped_median(
            v, [](__m128i a, __m128i c) { return _mm_min_epu8(a, c); },
            [](__m128i a, __m128i c) { return _mm_max_epu8(a, c); },
            [](int k) { return _mm_set1_epi8(static_cast<char>(k)); });
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), m);
    }
    // The bytes from b up to end go through the plain kernel.
    denoise_tail(above, row, below, out, b, end);
}

// Averages two rows byte by byte with the floor of the sum over two, four pixels per step, with a
// tail for the rest.
void average_rows_sse41(const uint32_t* a, const uint32_t* b, uint32_t* out, uint32_t width) {
    const __m128i low_top_bit = _mm_set1_epi32(0x01000000);
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // Per byte (p + q) >> 1 = (p & q) + ((p ^ q) >> 1); the top byte drops
        // the carry of the two low bits.
        const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(p, q), 1), _mm_set1_epi8(0x7F));
        __m128i r = _mm_add_epi8(_mm_and_si128(p, q), half);
        // For example, alpha bytes 3 and 5 give (3 & 5) + (6 >> 1) = 4. Bit 0 of 3 & 5 is 1, so
        // the result is 3. The colour bytes keep the plain floor average.
        r = _mm_sub_epi8(r, _mm_and_si128(_mm_and_si128(p, q), low_top_bit));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
    }
    average_tail(a + x, b + x, out + x, width - x);
}

// Each output byte is (3 * kept + other) >> 2. For example, 200 and 100 give 700 >> 2 = 175.
void blend_rows_sse41(const uint32_t* kept, const uint32_t* other, uint32_t* out, uint32_t width) {
    uint32_t x = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + x));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + x));
        const auto mix = [](__m128i k16, __m128i o16) {
            // Bytes are widened to 16 bits so the largest sum, 4 * 255 = 1020, fits. The result
            // never exceeds 255, so packus does not saturate.
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(k16, _mm_add_epi16(k16, k16)), o16), 2);
        };
        const __m128i lo = mix(_mm_unpacklo_epi8(k, zero), _mm_unpacklo_epi8(o, zero));
        const __m128i hi = mix(_mm_unpackhi_epi8(k, zero), _mm_unpackhi_epi8(o, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    blend_tail(kept + x, other + x, out + x, width - x);
}

}  // namespace

// Only these six entries are replaced. Other members of the table, such as widen_row, keep what
// they held.
void filter_kernels_sse41(FilterKernels& t) {
    t.resample_horizontal = horizontal_sse41;
    t.resample_vertical = vertical_sse41;
    t.tone = tone_sse41;
    t.denoise_row = denoise_row_sse41;
    t.average_rows = average_rows_sse41;
    t.blend_rows = blend_rows_sse41;
}

}  // namespace fw::input::filters
