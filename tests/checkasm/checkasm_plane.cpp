// checkasm: the plane codec's kernels (common/plane/plane_dsp.h).
#include <climits>
#include <iterator>

#include "common/plane/plane_dsp.h"
#include "common/plane/quant_tables.h"
#include "tests/checkasm/checkasm.h"

namespace checkasm {
namespace {

// Each correctness check runs this many random rounds, and check_coefficient_bits runs four times
// as many.
constexpr int kRounds = 3000;

// The distribution is chosen by kind % 4, and callers pass the round number, so consecutive rounds
// cycle through four of them: a 24-bit signed range, raw 32-bit words, fixed edge values and small
// values.
int32_t random_int32(std::mt19937& rng, int kind) {
    static constexpr int32_t kEdges[] = {INT32_MIN, INT32_MAX, 0, -1, 1, 1 << 29, -(1 << 29), 16384 * 255};
    switch (kind % 4) {
        case 0:
            // rng() % 2^24 gives 0..16777215, and subtracting 2^23 centres it on
            // -8388608..8388607.
            return static_cast<int32_t>(rng() % (1u << 24)) - (1 << 23);
        case 1:
            return static_cast<int32_t>(rng());
        case 2:
            return kEdges[rng() % std::size(kEdges)];
        default:
            // Small magnitudes, -2048..2047.
            return static_cast<int32_t>(rng() % 4096) - 2048;
    }
}

// As in random_int32, kind % 4 picks one of four distributions: raw 16-bit words, edge values, a
// sparse block of small values, and a sparser block of larger positive values.
int16_t random_coefficient(std::mt19937& rng, int kind) {
    static constexpr int16_t kEdges[] = {-32768, 32767, 0, -1, 1, 2040, -2040};
    switch (kind % 4) {
        case 0:
            return static_cast<int16_t>(rng());
        case 1:
            return kEdges[rng() % std::size(kEdges)];
        case 2:
            // About one draw in six is nonzero, and that value lies in -32..31.
            return rng() % 6 == 0 ? static_cast<int16_t>(static_cast<int>(rng() % 64) - 32) : int16_t{0};
        default:
            // About one draw in twenty is nonzero, and that value lies in 0..1999.
            return rng() % 20 == 0 ? static_cast<int16_t>(rng() % 2000) : int16_t{0};
    }
}

// plain is the level-0 table and serves as the reference, t is the table under test, and prev is
// the previous level's table, whose pointer is only handed to begin. When begin returns false,
// nothing is checked or benched and end is not called.
void check_fdct(Checkasm& c, const fw::PlaneDsp& plain, const fw::PlaneDsp& prev, const fw::PlaneDsp& t,
                const Level& level) {
    if (!c.begin("plane", "fdct", level, reinterpret_cast<const void*>(t.fdct),
                 reinterpret_cast<const void*>(prev.fdct)))
        return;
    // The block is reused across rounds, so after the loop it holds the last round's input, which
    // the bench then times.
    Guarded<int16_t> in(64);
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 64; ++i) {
            // Samples or differences, -255..255, with flat and extreme blocks.
            const int kind = round % 3;
            // round % 3 picks the shape: 0 gives signed values, 1 alternates +255 and -255 from
            // one coefficient to the next, and 2 gives non-negative values only.
            in[i] = static_cast<int16_t>(kind == 0   ? static_cast<int>(rng_range(c.rng(), 511)) - 255
                                         : kind == 1 ? (i & 1 ? 255 : -255)
                                                     : static_cast<int>(rng_range(c.rng(), 256)));
        }
        // Fresh guarded outputs each round, compared with same_as.
        Guarded<int32_t> want(64), got(64);
        plain.fdct(in.data(), want.data());
        t.fdct(in.data(), got.data());
        // A mismatch is reported but the loop continues, so every failing round is listed.
        if (!got.same_as(want)) c.fail("round %d differs", round);
    }
    Guarded<int32_t> out(64);
    // The reference closure comes first and the tested one second; both write to the same buffer,
    // and out[0] goes to keep so each timed call has a used result.
    c.bench(
        [&] {
            plain.fdct(in.data(), out.data());
            keep(out[0]);
        },
        [&] {
            t.fdct(in.data(), out.data());
            keep(out[0]);
        });
    // Pairs with the begin above and is reached only when begin returned true.
    c.end();
}

// One function covers both idct_put and idct_add: add selects the matching pointer from the
// tested, reference and previous tables.
void check_idct(Checkasm& c, const fw::PlaneDsp& plain, const fw::PlaneDsp& prev, const fw::PlaneDsp& t,
                const Level& level, bool add) {
    const fw::IdctFn tested = add ? t.idct_add : t.idct_put;
    const fw::IdctFn reference = add ? plain.idct_add : plain.idct_put;
    if (!c.begin("plane", add ? "idct_add" : "idct_put", level, reinterpret_cast<const void*>(tested),
                 reinterpret_cast<const void*>(add ? prev.idct_add : prev.idct_put)))
        return;
    // Each of the 8 rows writes 8 bytes, so a stride of 24 leaves 16 bytes after every row that
    // neither kernel may change. Buffers are 8 * 24 = 192 bytes.
    constexpr ptrdiff_t kStride = 24;  // the bytes between the rows must stay as they are too
    const fw::QuantTables& q = fw::quant_tables();
    Guarded<int32_t> coef(64);
    for (int round = 0; round < kRounds; ++round) {
        // One round in five (4, 9, 14, 19, ...) uses a real table: odd rounds take intra, even
        // ones inter, at index round % 16. For example, round 9 uses intra[9] and round 14 uses
        // inter[14].
        if (round % 5 == 4) {
            // Dequantised coefficients of a real quantiser.
            const int32_t* step = (round & 1) ? q.intra[round % 16] : q.inter[round % 16];
            // The product is taken in uint32_t so an overflow wraps instead of being signed
            // overflow; it is then read back as signed and shifted right by 11. For example,
            // coefficient -1 times step 2048 gives 0xFFFFF800, which is -2048, and -2048 >> 11 is
            // -1.
            for (int i = 0; i < 64; ++i)
                coef[i] = static_cast<int32_t>(static_cast<uint32_t>(random_coefficient(c.rng(), round)) *
                                               static_cast<uint32_t>(step[i])) >>
                          11;
        } else {
            // All other rounds draw raw 32-bit coefficients, with the distribution chosen by round
            // % 4.
            for (int i = 0; i < 64; ++i) coef[i] = random_int32(c.rng(), round);
        }
        Guarded<uint8_t> want(8 * kStride), got(8 * kStride);
        // Both buffers start with the same random bytes, so idct_add adds onto identical content
        // and any stray write between rows shows up as a difference.
        for (size_t i = 0; i < want.size(); ++i) want[i] = got[i] = static_cast<uint8_t>(c.rng()());
        reference(coef.data(), want.data(), kStride);
        tested(coef.data(), got.data(), kStride);
        if (!got.same_as(want)) c.fail("round %d differs (or wrote outside the block)", round);
    }
    // The bench times the last round's coefficients.
    Guarded<uint8_t> out(8 * kStride);
    c.bench(
        [&] {
            reference(coef.data(), out.data(), kStride);
            keep(out[0]);
        },
        [&] {
            tested(coef.data(), out.data(), kStride);
            keep(out[0]);
        });
    c.end();
}

// The kernels receive F, a per-position reciprocal table and the int16 output.
void check_quantise(Checkasm& c, const fw::PlaneDsp& plain, const fw::PlaneDsp& prev, const fw::PlaneDsp& t,
                    const Level& level) {
    if (!c.begin("plane", "quantise", level, reinterpret_cast<const void*>(t.quantise),
                 reinterpret_cast<const void*>(prev.quantise)))
        return;
    const fw::QuantTables& q = fw::quant_tables();
    Guarded<int32_t> F(64), recip(64);
    // quantiser = round % kQuantisers. round & 4 selects random reciprocals; otherwise round & 8
    // selects the inter table, and if neither bit is set the intra table is used. For example,
    // round 12 is random, round 8 uses inter_recip[8 % kQuantisers], and round 3 uses
    // intra_recip[3 % kQuantisers].
    for (int round = 0; round < kRounds; ++round) {
        const int quantiser = round % fw::kQuantisers;
        for (int i = 0; i < 64; ++i) {
            F[i] = random_int32(c.rng(), round);
            recip[i] = (round & 4)   ? static_cast<int32_t>(c.rng()())
                       : (round & 8) ? q.inter_recip[quantiser][i]
                                     : q.intra_recip[quantiser][i];
        }
        Guarded<int16_t> want(64), got(64);
        plain.quantise(F.data(), recip.data(), want.data());
        t.quantise(F.data(), recip.data(), got.data());
        if (!got.same_as(want)) c.fail("round %d differs", round);
    }
    Guarded<int16_t> out(64);
    c.bench(
        [&] {
            plain.quantise(F.data(), recip.data(), out.data());
            keep(out[0]);
        },
        [&] {
            t.quantise(F.data(), recip.data(), out.data());
            keep(out[0]);
        });
    c.end();
}

void check_dequantise(Checkasm& c, const fw::PlaneDsp& plain, const fw::PlaneDsp& prev, const fw::PlaneDsp& t,
                      const Level& level) {
    if (!c.begin("plane", "dequantise", level, reinterpret_cast<const void*>(t.dequantise),
                 reinterpret_cast<const void*>(prev.dequantise)))
        return;
    const fw::QuantTables& q = fw::quant_tables();
    Guarded<int16_t> coef(64);
    Guarded<int32_t> step(64);
    // round & 2 selects random steps; otherwise round & 4 selects the inter table, and if neither
    // bit is set the intra table is used. For example, round 6 is random, round 5 uses inter[5 %
    // kQuantisers], and round 1 uses intra[1].
    for (int round = 0; round < kRounds; ++round) {
        const int quantiser = round % fw::kQuantisers;
        for (int i = 0; i < 64; ++i) {
            coef[i] = random_coefficient(c.rng(), round);
            step[i] = (round & 2)   ? static_cast<int32_t>(c.rng()())
                      : (round & 4) ? q.inter[quantiser][i]
                                    : q.intra[quantiser][i];
        }
        Guarded<int32_t> want(64), got(64);
        plain.dequantise(coef.data(), step.data(), want.data());
        t.dequantise(coef.data(), step.data(), got.data());
        if (!got.same_as(want)) c.fail("round %d differs", round);
    }
    Guarded<int32_t> out(64);
    c.bench(
        [&] {
            plain.dequantise(coef.data(), step.data(), out.data());
            keep(out[0]);
        },
        [&] {
            t.dequantise(coef.data(), step.data(), out.data());
            keep(out[0]);
        });
    c.end();
}

// The kernel returns a single count, so both results are compared directly and printed on a
// mismatch.
void check_coefficient_bits(Checkasm& c, const fw::PlaneDsp& plain, const fw::PlaneDsp& prev,
                            const fw::PlaneDsp& t, const Level& level) {
    if (!c.begin("plane", "coefficient_bits", level, reinterpret_cast<const void*>(t.coefficient_bits),
                 reinterpret_cast<const void*>(prev.coefficient_bits)))
        return;
    Guarded<int16_t> coef(64);
    // Four times as many rounds, cycling through all four random_coefficient distributions.
    for (int round = 0; round < 4 * kRounds; ++round) {
        for (int i = 0; i < 64; ++i) coef[i] = random_coefficient(c.rng(), round);
        const uint32_t want = plain.coefficient_bits(coef.data());
        const uint32_t got = t.coefficient_bits(coef.data());
        if (got != want) c.fail("round %d: %u bits, the reference %u", round, got, want);
    }
    c.bench([&] { keep(plain.coefficient_bits(coef.data())); },
            [&] { keep(t.coefficient_bits(coef.data())); });
    c.end();
}

}  // namespace

// Every level in c.levels() is compared with the level-0 table. prev starts at that table and then
// follows the level just checked, so begin always gets the tested pointer together with the one
// from the level before it.
void check_plane(Checkasm& c) {
    const fw::PlaneDsp& plain = fw::plane_dsp_at(0);
    const fw::PlaneDsp* prev = &plain;
    for (const Level& level : c.levels()) {
        const fw::PlaneDsp& t = fw::plane_dsp_at(level.flags);
        check_fdct(c, plain, *prev, t, level);
        check_idct(c, plain, *prev, t, level, false);
        check_idct(c, plain, *prev, t, level, true);
        check_quantise(c, plain, *prev, t, level);
        check_dequantise(c, plain, *prev, t, level);
        check_coefficient_bits(c, plain, *prev, t, level);
        // prev moves forward after all six checks, whether or not their begin calls returned true.
        prev = &t;
    }
}

}  // namespace checkasm
