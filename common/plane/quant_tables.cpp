// Builds the quantiser tables. Each step is the product
//   4096 * A(u) * A(v) * M[i] * S[q],  A(0) = 1, A(k) = cos(k * pi / 16) * sqrt(2),
// formed in double precision, rounded to the nearest float, and that float
// rounded half up to an integer. Going through single precision is part of the
// format: rounding the double directly changes dozens of entries.
#include "common/plane/quant_tables.h"

#include <cmath>
#include <numbers>

namespace fw {

// S[q] = 1, 4/3, 5/3, 2, 8/3, 7/2, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44.
const int32_t kQuantScaleTimes6[kQuantisers] = {6,  8,  10, 12,  16,  21,  24,  30,
                                                36, 48, 72, 102, 132, 168, 204, 264};

const uint8_t kIntraWeights[64] = {
    16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27, 27, 27, 26, 26, 26, 29,
    29, 29, 27, 27, 27, 26, 34, 34, 34, 29, 29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38,
    37, 35, 35, 34, 35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83,
};

const uint8_t kInterWeights[64] = {
    16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 22,
    22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25,
    26, 26, 26, 26, 25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33,
};

namespace {

// The scale factors as the doubles 4/3, 5/3, 7/2 and so on.
double scale_factor(int q) {
    switch (q) {
        case 1:
            return 4.0 / 3.0;
        case 2:
            return 5.0 / 3.0;
        case 4:
            return 8.0 / 3.0;
        case 5:
            return 7.0 / 2.0;
        default:
            return kQuantScaleTimes6[q] / 6.0;
    }
}

double basis_factor(int k) {
    return k == 0 ? 1.0 : std::cos(k * std::numbers::pi / 16.0) * std::numbers::sqrt2;
}

// Double -> nearest float -> integer, halves rounded up.
int32_t round_through_float(double value) {
    const float single = static_cast<float>(value);
    return static_cast<int32_t>(std::floor(static_cast<double>(single) + 0.5));
}

void build_family(const uint8_t weights[64], int32_t steps[kQuantisers][64],
                  int32_t recips[kQuantisers][64]) {
    for (int q = 0; q < kQuantisers; ++q) {
        const double s = scale_factor(q);
        for (int i = 0; i < 64; ++i) {
            const double product = 4096.0 * basis_factor(i % 8) * basis_factor(i / 8) * weights[i] * s;
            steps[q][i] = round_through_float(product);
            recips[q][i] = round_through_float(34359738368.0 / product);  // 2^35 / product
        }
    }
}

QuantTables build_tables() {
    QuantTables t{};
    build_family(kIntraWeights, t.intra, t.intra_recip);
    build_family(kInterWeights, t.inter, t.inter_recip);
    return t;
}

}  // namespace

const QuantTables& quant_tables() {
    static const QuantTables tables = build_tables();
    return tables;
}

}  // namespace fw
