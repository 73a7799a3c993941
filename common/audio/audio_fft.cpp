// Real Fourier and cosine transforms of the audio codec on top of one complex
// radix-2 FFT of n/2 points.
//
// Forward real FFT: the n real inputs are read as n/2 complex values
// z[m] = x[2m] + i x[2m+1]; after the complex FFT the spectrum X of the real
// sequence is split from Z: X[k] = Xe + e^(-2 pi i k/n) Xo with
// Xe = (Z[k] + conj Z[N-k]) / 2, Xo = -i (Z[k] - conj Z[N-k]) / 2.
// The inverse runs the same steps backwards. The cosine transforms reorder the
// samples (even ones forward, odd ones backward) so that one real FFT of n
// points and a quarter-wave rotation give the n cosine sums.
#include "common/audio/audio_fft.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include "common/runtime/runtime.h"

namespace fw {
namespace {

// In-place radix-2 decimation-in-time FFT of N complex values already in
// bit-reversed order. Forward uses e^(-2 pi i / N), inverse its conjugate; no
// scaling.
void fft_core(float* d, uint32_t N, const float* tw, bool inverse) {
    // Length-2 butterflies.
    for (uint32_t i = 0; i < 2 * N; i += 4) {
        const float ar = d[i], ai = d[i + 1], br = d[i + 2], bi = d[i + 3];
        d[i] = ar + br;
        d[i + 1] = ai + bi;
        d[i + 2] = ar - br;
        d[i + 3] = ai - bi;
    }
    if (N >= 4) {
        // Length-4 butterflies: twiddles 1 and -i (forward) or +i (inverse).
        for (uint32_t i = 0; i < 2 * N; i += 8) {
            float* a = d + i;
            const float r0 = a[0], i0 = a[1], r1 = a[2], i1 = a[3];
            const float r2 = a[4], i2 = a[5];
            // b = a[3] * (-i) forward: (i3, -r3); inverse: (-i3, r3)
            const float r3 = inverse ? -a[7] : a[7];
            const float i3 = inverse ? a[6] : -a[6];
            a[0] = r0 + r2;
            a[1] = i0 + i2;
            a[4] = r0 - r2;
            a[5] = i0 - i2;
            a[2] = r1 + r3;
            a[3] = i1 + i3;
            a[6] = r1 - r3;
            a[7] = i1 - i3;
        }
    }
    const float sign = inverse ? -1.0f : 1.0f;
    for (uint32_t len = 8; len <= N; len <<= 1) {
        const uint32_t half = len / 2;
        const uint32_t step = N / len;
        for (uint32_t i = 0; i < N; i += len) {
            float* a = d + size_t{2} * i;
            float* b = d + size_t{2} * (i + half);
            for (uint32_t j = 0; j < half; ++j) {
                const float wr = tw[size_t{2} * j * step];
                const float wi = sign * tw[2 * j * step + 1];
                const float br = b[size_t{2} * j] * wr - b[2 * j + 1] * wi;
                const float bi = b[size_t{2} * j] * wi + b[2 * j + 1] * wr;
                const float ar = a[size_t{2} * j], ai = a[2 * j + 1];
                a[size_t{2} * j] = ar + br;
                a[2 * j + 1] = ai + bi;
                b[size_t{2} * j] = ar - br;
                b[2 * j + 1] = ai - bi;
            }
        }
    }
}

// work holds z in bit-reversed order; leaves the real sequence's spectrum
// X[0 .. N] in natural order (X[0] and X[N] real).
void forward_half_spectrum(AudioFft& f) {
    const uint32_t N = f.half;
    float* w = f.work;
    fft_core(w, N, f.twiddle, false);
    const float z0r = w[0], z0i = w[1];
    for (uint32_t k = 1; k <= N / 2; ++k) {
        const uint32_t c = N - k;
        const float zr = w[size_t{2} * k], zi = w[2 * k + 1];
        const float cr = w[size_t{2} * c], ci = -w[2 * c + 1];  // conj Z[N-k]
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        const float dr = zr - cr, di = zi - ci;
        const float or_ = 0.5f * di, oi = -0.5f * dr;  // -i (Z - conj) / 2
        const float tr = f.real_tw[size_t{2} * k], ti = f.real_tw[2 * k + 1];
        const float pr = tr * or_ - ti * oi, pi = tr * oi + ti * or_;
        w[size_t{2} * k] = er + pr;
        w[2 * k + 1] = ei + pi;
        if (c != k) {
            w[size_t{2} * c] = er - pr;
            w[2 * c + 1] = -(ei - pi);
        }
    }
    w[0] = z0r + z0i;
    w[1] = 0.0f;
    w[size_t{2} * N] = z0r - z0i;
    w[2 * N + 1] = 0.0f;
}

// work holds a half spectrum X[0 .. N] (imaginary parts of X[0] and X[N]
// ignored); leaves scale * sum_{k=0}^{n-1} X[k] e^(2 pi i j k / n) for
// j = 0 .. n-1 in work as n real values.
void inverse_half_spectrum(AudioFft& f, float scale) {
    const uint32_t N = f.half;
    float* w = f.work;
    const float x0 = w[0], xn = w[size_t{2} * N];
    for (uint32_t k = 1; k <= N / 2; ++k) {
        const uint32_t c = N - k;
        const float xr = w[size_t{2} * k], xi = w[2 * k + 1];
        const float yr = w[size_t{2} * c], yi = -w[2 * c + 1];  // conj X[N-k]
        const float ar = xr + yr, ai = xi + yi;
        const float br = xr - yr, bi = xi - yi;
        const float tr0 = f.real_tw[size_t{2} * k], ti0 = -f.real_tw[2 * k + 1];  // e^(+2 pi i k / n)
        const float tr = tr0 * br - ti0 * bi, ti = tr0 * bi + ti0 * br;
        w[size_t{2} * k] = scale * (ar - ti);
        w[2 * k + 1] = scale * (ai + tr);
        if (c != k) {
            w[size_t{2} * c] = scale * (ar + ti);
            w[2 * c + 1] = scale * (tr - ai);
        }
    }
    w[0] = scale * (x0 + xn);
    w[1] = scale * (x0 - xn);
    const uint16_t* rev = f.bitrev;
    for (uint32_t i = 0; i < N; ++i) {
        const uint32_t j = rev[i];
        if (i < j) {
            std::swap(w[size_t{2} * i], w[size_t{2} * j]);
            std::swap(w[2 * i + 1], w[2 * j + 1]);
        }
    }
    fft_core(w, N, f.twiddle, true);
}

}  // namespace

bool audio_fft_length_ok(uint32_t n) { return n >= 4 && n <= 4096 && std::has_single_bit(n); }

void audio_fft_plan(BlockPlan& plan, AudioFft& fft, uint32_t n) {
    fft.n = n;
    fft.half = n / 2;
    const uint32_t N = fft.half;
    block_plan_add(plan, fft.bitrev, N * sizeof(uint16_t));
    block_plan_add(plan, fft.twiddle, N * sizeof(float));
    block_plan_add(plan, fft.real_tw, (N + 2) * sizeof(float));
    block_plan_add(plan, fft.dct_tw, size_t{2} * (N + 1) * sizeof(float));
    block_plan_add(plan, fft.work, size_t{2} * (N + 1) * sizeof(float));
}

void audio_fft_init(AudioFft& fft) {
    const uint32_t N = fft.half;
    const uint32_t n = fft.n;
    const int bits = std::countr_zero(N);
    for (uint32_t i = 0; i < N; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
        fft.bitrev[i] = static_cast<uint16_t>(r);
    }
    const double pi = std::numbers::pi;
    for (uint32_t k = 0; k < N / 2; ++k) {
        fft.twiddle[size_t{2} * k] = static_cast<float>(std::cos(2.0 * pi * k / N));
        fft.twiddle[2 * k + 1] = static_cast<float>(-std::sin(2.0 * pi * k / N));
    }
    for (uint32_t k = 0; k <= N / 2; ++k) {
        fft.real_tw[size_t{2} * k] = static_cast<float>(std::cos(2.0 * pi * k / n));
        fft.real_tw[2 * k + 1] = static_cast<float>(-std::sin(2.0 * pi * k / n));
    }
    for (uint32_t k = 0; k <= N; ++k) {
        fft.dct_tw[size_t{2} * k] = static_cast<float>(std::cos(pi * k / (2.0 * n)));
        fft.dct_tw[2 * k + 1] = static_cast<float>(-std::sin(pi * k / (2.0 * n)));
    }
    for (uint32_t i = 0; i < 2 * (N + 1); ++i) fft.work[i] = 0.0f;
}

void audio_rdft_forward(AudioFft& f, const float* x, float* out) {
    const uint32_t N = f.half;
    float* w = f.work;
    for (uint32_t m = 0; m < N; ++m) {
        const uint32_t p = 2u * f.bitrev[m];
        w[p] = x[size_t{2} * m];
        w[p + 1] = x[2 * m + 1];
    }
    forward_half_spectrum(f);
    out[0] = w[0];
    out[1] = w[size_t{2} * N];
    for (uint32_t k = 1; k < N; ++k) {
        out[size_t{2} * k] = w[size_t{2} * k];
        out[2 * k + 1] = -w[2 * k + 1];  // I(k) uses +sin: the conjugate of the DFT's part
    }
}

void audio_rdft_inverse(AudioFft& f, const float* in, float* x) {
    const uint32_t N = f.half;
    float* w = f.work;
    w[0] = in[0];
    w[1] = 0.0f;
    w[size_t{2} * N] = in[1];
    w[2 * N + 1] = 0.0f;
    for (uint32_t k = 1; k < N; ++k) {
        w[size_t{2} * k] = in[size_t{2} * k];
        w[2 * k + 1] = -in[2 * k + 1];
    }
    // The full Hermitian sum counts R(0) and R(n/2) once and every other bin
    // twice; halving gives the codec's sum.
    inverse_half_spectrum(f, 0.5f);
    for (uint32_t j = 0; j < 2 * N; ++j) x[j] = w[j];
}

void audio_dct_forward(AudioFft& f, const float* x, float* out) {
    const uint32_t N = f.half;
    const uint32_t n = f.n;
    float* w = f.work;
    // v[p] = x[2p] for p < N, v[n-1-p] = x[2p+1]; z[m] = v[2m] + i v[2m+1].
    auto v = [x, N, n](uint32_t q) { return q < N ? x[size_t{2} * q] : x[2 * (n - 1 - q) + 1]; };
    for (uint32_t m = 0; m < N; ++m) {
        const uint32_t p = 2u * f.bitrev[m];
        w[p] = v(2 * m);
        w[p + 1] = v(2 * m + 1);
    }
    forward_half_spectrum(f);
    // C[k] = Re(e^(-i pi k / 2n) X[k]); C[n-k] = -Im of the same product.
    out[0] = w[0];
    for (uint32_t k = 1; k <= N; ++k) {
        const float xr = w[size_t{2} * k], xi = w[2 * k + 1];
        const float tr = f.dct_tw[size_t{2} * k], ti = f.dct_tw[2 * k + 1];
        const float ur = tr * xr - ti * xi, ui = tr * xi + ti * xr;
        out[k] = ur;
        if (k != N) out[n - k] = -ui;
    }
}

void audio_dct_inverse(AudioFft& f, const float* in, float* x) {
    const uint32_t N = f.half;
    const uint32_t n = f.n;
    float* w = f.work;
    // G[0] = 2 c[0], G[j] = e^(i pi j / 2n) (c[j] - i c[n-j]); half of the
    // Hermitian sum of G gives v, the cosine sums in reordered positions.
    const float c0 = in[0];
    for (uint32_t j = 1; j <= N; ++j) {
        const float a = in[j], b = -in[n - j];
        const float tr = f.dct_tw[size_t{2} * j], ti = -f.dct_tw[2 * j + 1];
        w[size_t{2} * j] = tr * a - ti * b;
        w[2 * j + 1] = tr * b + ti * a;
    }
    w[0] = 2.0f * c0;
    w[1] = 0.0f;
    inverse_half_spectrum(f, 0.5f);
    // x[2m] = v[m], x[2m+1] = v[n-1-m]; x may alias in, which is consumed.
    for (uint32_t m = 0; m < N; ++m) x[size_t{2} * m] = w[m];
    for (uint32_t m = 0; m < N; ++m) x[2 * m + 1] = w[n - 1 - m];
}

}  // namespace fw
