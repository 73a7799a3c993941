// The four codec transforms against their defining sums, computed directly in
// double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "common/audio/audio_fft.h"
#include "tests/audio/audio_test_util.h"

namespace {

constexpr double kPi = std::numbers::pi;

enum class Kind { kRdftForward, kRdftInverse, kDctForward, kDctInverse };

// The defining sums, with the angles taken from exact tables: every angle is a
// whole multiple of 2 pi / (4n).
std::vector<double> direct(Kind kind, const std::vector<float>& in) {
    const size_t n = in.size();
    const size_t q = 4 * n;
    std::vector<double> cosq(q), sinq(q);
    for (size_t i = 0; i < q; ++i) {
        cosq[i] = std::cos(2 * kPi * double(i) / double(q));
        sinq[i] = std::sin(2 * kPi * double(i) / double(q));
    }
    std::vector<double> out(n, 0.0);
    switch (kind) {
        case Kind::kRdftForward:  // angle 2 pi j k / n = (4 j k) steps
            for (size_t k = 0; k <= n / 2; ++k) {
                double re = 0, im = 0;
                for (size_t j = 0; j < n; ++j) {
                    const size_t a = 4 * (j * k % n);
                    re += in[j] * cosq[a];
                    im += in[j] * sinq[a];
                }
                if (k == 0)
                    out[0] = re;
                else if (k == n / 2)
                    out[1] = re;
                else {
                    out[2 * k] = re;
                    out[2 * k + 1] = im;
                }
            }
            break;
        case Kind::kRdftInverse:
            for (size_t j = 0; j < n; ++j) {
                double s = (in[0] + in[1] * ((j & 1) ? -1.0 : 1.0)) / 2;
                for (size_t k = 1; k < n / 2; ++k) {
                    const size_t a = 4 * (j * k % n);
                    s += in[2 * k] * cosq[a] + in[2 * k + 1] * sinq[a];
                }
                out[j] = s;
            }
            break;
        case Kind::kDctForward:  // angle pi (2j + 1) k / 2n = (2j + 1) k steps
            for (size_t k = 0; k < n; ++k) {
                double s = 0;
                for (size_t j = 0; j < n; ++j) s += in[j] * cosq[(2 * j + 1) * k % q];
                out[k] = s;
            }
            break;
        case Kind::kDctInverse:
            for (size_t k = 0; k < n; ++k) {
                double s = 0;
                for (size_t j = 0; j < n; ++j) s += in[j] * cosq[j * (2 * k + 1) % q];
                out[k] = s;
            }
            break;
    }
    return out;
}

void run(Kind kind, fw::AudioFft& fft, const float* in, float* out) {
    switch (kind) {
        case Kind::kRdftForward:
            fw::audio_rdft_forward(fft, in, out);
            break;
        case Kind::kRdftInverse:
            fw::audio_rdft_inverse(fft, in, out);
            break;
        case Kind::kDctForward:
            fw::audio_dct_forward(fft, in, out);
            break;
        case Kind::kDctInverse:
            fw::audio_dct_inverse(fft, in, out);
            break;
    }
}

struct Case {
    Kind kind;
    uint32_t n;
};

class TransformVsDirectSum : public ::testing::TestWithParam<Case> {};

// Random input, and single-impulse inputs that isolate one basis function.
TEST_P(TransformVsDirectSum, MatchesWithinSinglePrecision) {
    const auto [kind, n] = GetParam();
    fwtest::OwnedFft owned(n);
    ASSERT_TRUE(owned.block);
    std::mt19937 rng(n * 7 + static_cast<uint32_t>(kind));
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);

    std::vector<std::vector<float>> inputs;
    std::vector<float> random(n);
    for (auto& v : random) v = dist(rng);
    inputs.push_back(random);
    // Impulses at the ends and the middle (kept to the shorter lengths: the
    // direct sums are quadratic).
    for (uint32_t pos : {0u, 1u, 2u, 3u, n / 2, n / 2 + 1, n - 2, n - 1}) {
        if (n > 512) break;
        std::vector<float> impulse(n, 0.0f);
        impulse[pos] = 1000.0f;
        inputs.push_back(impulse);
    }
    for (const auto& in : inputs) {
        const auto want = direct(kind, in);
        double peak = 0;
        for (double v : want) peak = std::max(peak, std::fabs(v));
        std::vector<float> got(n);
        run(kind, owned.fft, in.data(), got.data());
        // Also in place: the output overwrites the input.
        std::vector<float> inplace = in;
        run(kind, owned.fft, inplace.data(), inplace.data());
        const double tol = 1e-5 * std::max(peak, 1000.0) * std::log2(double(n));
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(got[i], want[i], tol) << "n=" << n << " i=" << i;
            ASSERT_EQ(inplace[i], got[i]) << "in place differs at " << i;
        }
    }
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (Kind k : {Kind::kRdftForward, Kind::kRdftInverse, Kind::kDctForward, Kind::kDctInverse})
        for (uint32_t n : {4u, 8u, 16u, 512u, 1024u, 2048u, 4096u}) cases.push_back({k, n});
    return cases;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    static const char* const kNames[] = {"RdftForward", "RdftInverse", "DctForward", "DctInverse"};
    return std::string(kNames[int(info.param.kind)]) + "_" + std::to_string(info.param.n);
}

INSTANTIATE_TEST_SUITE_P(AllLengths, TransformVsDirectSum, ::testing::ValuesIn(all_cases()), case_name);

// Forward then inverse returns the input scaled by n/2 (RDFT) or n/2 with the
// DC term halved first (DCT), the relation the codec's output scale relies on.
TEST(TransformRoundTrip, ForwardThenInverseRestoresTheSignal) {
    for (uint32_t n : {512u, 4096u}) {
        fwtest::OwnedFft owned(n);
        ASSERT_TRUE(owned.block);
        std::vector<float> x(n), c(n), y(n);
        for (uint32_t i = 0; i < n; ++i) x[i] = 1000.0f * std::sin(0.37f * i) + 0.5f * i;
        fw::audio_rdft_forward(owned.fft, x.data(), c.data());
        fw::audio_rdft_inverse(owned.fft, c.data(), y.data());
        for (uint32_t i = 0; i < n; ++i) ASSERT_NEAR(y[i] * 2.0f / n, x[i], 0.05) << i;
        fw::audio_dct_forward(owned.fft, x.data(), c.data());
        c[0] *= 0.5f;
        fw::audio_dct_inverse(owned.fft, c.data(), y.data());
        for (uint32_t i = 0; i < n; ++i) ASSERT_NEAR(y[i] * 2.0f / n, x[i], 0.05) << i;
    }
}

}  // namespace
