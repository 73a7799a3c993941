// Transforms, quantiser and the coefficient/residue coders, per 8 x 8 block.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/cpu/cpu.h"
#include "common/plane/bitreader.h"
#include "common/plane/bitwriter.h"
#include "common/plane/coeffs.h"
#include "common/plane/fdct.h"
#include "common/plane/idct.h"
#include "common/plane/quant.h"
#include "common/plane/quant_tables.h"
#include "common/plane/quantise.h"
#include "common/plane/residue.h"

namespace {

// Every kernel runs over 256 blocks of 64 samples per iteration, and most runs count blocks as
// items.
constexpr int kBlocks = 256;

// Picture-like blocks: a gradient with some noise.
std::vector<uint8_t> sample_blocks() {
    // Each block has a base in 0..159, column and row steps gx and gy in 0..8 (i % 8 is the column
    // and i / 8 the row) and noise in 0..15. The fixed seed makes every call return the same
    // blocks.
    std::mt19937 rng(3);
    std::vector<uint8_t> px(kBlocks * 64);
    for (int b = 0; b < kBlocks; ++b) {
        const int base = static_cast<int>(rng() % 160), gx = static_cast<int>(rng() % 9),
                  gy = static_cast<int>(rng() % 9);
        for (int i = 0; i < 64; ++i)
            px[b * 64 + i] =
                static_cast<uint8_t>(base + gx * (i % 8) + gy * (i / 8) + static_cast<int>(rng() % 16));
    }
    return px;
}

struct CoefficientBlocks {
    std::vector<int16_t> coeffs;   // quantised, kBlocks * 64
    std::vector<int32_t> dequant;  // ready for the inverse transform
};

// The blocks are built once per quantiser, and q must be in 0..15 to index the cache, where an
// empty coeffs marks a slot not yet filled. Each block is transformed with stride 8, quantised
// with the intra reciprocal table for q, then dequantised with the intra table for q.
const CoefficientBlocks& coefficient_blocks(int q) {
    static CoefficientBlocks cache[16];
    CoefficientBlocks& c = cache[q];
    if (c.coeffs.empty()) {
        const auto px = sample_blocks();
        const auto& t = fw::quant_tables();
        c.coeffs.resize(kBlocks * 64);
        c.dequant.resize(kBlocks * 64);
        for (int b = 0; b < kBlocks; ++b) {
            int32_t F[64];
            fw::fdct_intra(&px[b * 64], 8, F);
            fw::quantise(F, t.intra_recip[q], &c.coeffs[b * 64]);
            fw::dequantise(&c.coeffs[b * 64], t.intra[q], &c.dequant[b * 64]);
        }
    }
    return c;
}

// `flags`: the level's flag word (common/cpu/cpu.h).
void idct_bench(benchmark::State& state, uint32_t flags, bool add) {
    // A level runs only if every bit of its flag word is detected, and the plain level's 0 always
    // passes.
    if ((fw::cpu_detected_flags() & flags) != flags) {
        state.SkipWithError("instruction set not supported");
        return;
    }
    const fw::PlaneDsp* k = &fw::plane_dsp_at(flags);
    // Both put and add use the quantiser 2 blocks.
    const auto& blocks = coefficient_blocks(2);
    std::vector<uint8_t> out(kBlocks * 64, 128);
    // idct_add and idct_put both write into the same 8-wide blocks of out, which starts at 128.
    const fw::IdctFn fn = add ? k->idct_add : k->idct_put;
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) fn(&blocks.dequant[b * 64], &out[b * 64], 8);
        // ClobberMemory makes the writes to out count as observable, so the transforms are not
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    state.SetBytesProcessed(state.iterations() * kBlocks * 64);
}

}  // namespace

BENCHMARK_CAPTURE(idct_bench, put_plain, 0u, false);
BENCHMARK_CAPTURE(idct_bench, put_sse41, fw::kCpuSse41, false);
// The avx2 runs ask for kCpuAllFlags, so they are skipped unless every flag in that word is
// detected.
BENCHMARK_CAPTURE(idct_bench, put_avx2, fw::kCpuAllFlags, false);
BENCHMARK_CAPTURE(idct_bench, add_plain, 0u, true);
BENCHMARK_CAPTURE(idct_bench, add_sse41, fw::kCpuSse41, true);
BENCHMARK_CAPTURE(idct_bench, add_avx2, fw::kCpuAllFlags, true);

void fdct_bench(benchmark::State& state, bool simd) {
    // The plain run always gets the reference kernel. The sse41 run gets the SSE4.1 kernel only
    // when it is detected, and otherwise gets null and skips.
    const fw::FdctFn kernel = !simd                                        ? fw::fdct_reference
                              : (fw::cpu_detected_flags() & fw::kCpuSse41) ? fw::fdct_sse41
                                                                           : nullptr;
    if (!kernel) {
        state.SkipWithError("instruction set not supported");
        return;
    }
    const auto px = sample_blocks();
    // These are the same samples widened to int16, the input these kernels take, with blocks
    // packed 64 apart and no stride.
    std::vector<int16_t> in(px.begin(), px.end());
    int32_t F[64];
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            kernel(&in[b * 64], F);
            benchmark::DoNotOptimize(F);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK_CAPTURE(fdct_bench, plain, false);
BENCHMARK_CAPTURE(fdct_bench, sse41, true);

// The encoder's INTRA candidate loop: one transform, then all 16 quantisers.
// `flags`: the level's flag word (common/cpu/cpu.h).
void quantise_bench(benchmark::State& state, uint32_t flags) {
    if ((fw::cpu_detected_flags() & flags) != flags) {
        state.SkipWithError("instruction set not supported");
        return;
    }
    // The transforms are done once before the loop, so only quantisation is timed: 256 x 16 = 4096
    // calls per iteration, each counted as an item.
    const fw::QuantiseFn kernel = fw::plane_dsp_at(flags).quantise;
    const auto px = sample_blocks();
    const auto& t = fw::quant_tables();
    std::vector<int32_t> F(kBlocks * 64);
    for (int b = 0; b < kBlocks; ++b) fw::fdct_intra(&px[b * 64], 8, &F[b * 64]);
    int16_t c[64];
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b)
            for (int q = 0; q < fw::kQuantisers; ++q) {
                kernel(&F[b * 64], t.intra_recip[q], c);
                benchmark::DoNotOptimize(c);
            }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * fw::kQuantisers);
}
BENCHMARK_CAPTURE(quantise_bench, plain, 0u);
BENCHMARK_CAPTURE(quantise_bench, sse41, fw::kCpuSse41);
BENCHMARK_CAPTURE(quantise_bench, avx2, fw::kCpuAllFlags);

void dequantise_bench(benchmark::State& state, bool simd) {
    // The kernel choice works as in fdct_bench: reference, SSE4.1 when detected, and otherwise a
    // skip.
    const fw::DequantiseFn kernel = !simd                                        ? fw::dequantise_reference
                                    : (fw::cpu_detected_flags() & fw::kCpuSse41) ? fw::dequantise_sse41
                                                                                 : nullptr;
    if (!kernel) {
        state.SkipWithError("instruction set not supported");
        return;
    }
    const auto& blocks = coefficient_blocks(2);
    const auto& t = fw::quant_tables();
    int32_t d[64];
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            // The coefficients from quantiser 2 are dequantised with the quantiser-2 intra table
            // they were made with.
            kernel(&blocks.coeffs[b * 64], t.intra[2], d);
            benchmark::DoNotOptimize(d);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK_CAPTURE(dequantise_bench, plain, false);
BENCHMARK_CAPTURE(dequantise_bench, sse41, true);

static void BM_CoefficientBits(benchmark::State& state) {
    // The arg is the quantiser of the blocks being counted: 0, 4 or 12.
    const auto& blocks = coefficient_blocks(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (int b = 0; b < kBlocks; ++b)
            benchmark::DoNotOptimize(fw::coefficient_bits(&blocks.coeffs[b * 64]));
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_CoefficientBits)->Arg(0)->Arg(4)->Arg(12);

// The plain and SSE4.1 bit counts at quantisers 0, 4 and 12.
static void coefficient_bits_bench(benchmark::State& state, bool simd) {
    // The kernel is null only for sse41 on a processor without SSE4.1, and that run skips.
    const fw::CoefficientBitsFn kernel = !simd ? fw::coefficient_bits_reference
                                         : (fw::cpu_detected_flags() & fw::kCpuSse41)
                                             ? fw::coefficient_bits_sse41
                                             : nullptr;
    if (!kernel) {
        state.SkipWithError("kernel not available");
        return;
    }
    const auto& blocks = coefficient_blocks(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (int b = 0; b < kBlocks; ++b) benchmark::DoNotOptimize(kernel(&blocks.coeffs[b * 64]));
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK_CAPTURE(coefficient_bits_bench, plain, false)->Arg(0)->Arg(4)->Arg(12);
BENCHMARK_CAPTURE(coefficient_bits_bench, sse41, true)->Arg(0)->Arg(4)->Arg(12);

static void BM_DecodeCoefficients(benchmark::State& state) {
    const auto& blocks = coefficient_blocks(static_cast<int>(state.range(0)));
    fw::BitWriter bw;
    // All 256 blocks are coded once into one stream and byte-aligned, so the loop times only
    // decoding.
    for (int b = 0; b < kBlocks; ++b) fw::encode_coefficients(bw, &blocks.coeffs[b * 64], 3);
    bw.align();
    const auto bytes = bw.bytes();
    int16_t c[64];
    int q;
    for (auto _ : state) {
        // A fresh reader each iteration starts at the beginning of the stream, so the blocks
        // decode in the order they were written.
        fw::BitReader br(bytes);
        for (int b = 0; b < kBlocks; ++b) benchmark::DoNotOptimize(fw::decode_coefficients(br, c, q));
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    // The byte count is the coded stream's size per pass.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeCoefficients)->Arg(0)->Arg(4)->Arg(12);

static std::vector<int16_t> residue_blocks() {
    std::mt19937 rng(8);
    std::vector<int16_t> d(kBlocks * 64);
    // The differences are uniform in -16..16, since rng() % 33 gives 0..32 and 16 is subtracted.
    for (auto& v : d) v = static_cast<int16_t>(static_cast<int>(rng() % 33) - 16);
    return d;
}

// This times tracing each block's differences into ops, keeping the return value from being
// optimised away.
static void BM_TraceResidue(benchmark::State& state) {
    const auto diffs = residue_blocks();
    fw::ResidueOp ops[fw::kMaxResidueOps];
    uint32_t total;
    for (auto _ : state)
        for (int b = 0; b < kBlocks; ++b)
            benchmark::DoNotOptimize(fw::trace_residue(&diffs[b * 64], ops, total));
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_TraceResidue);

static void BM_DecodeResidue(benchmark::State& state) {
    const auto diffs = residue_blocks();
    fw::BitWriter bw;
    // The same 127 is given to encode_residue here and to decode_residue below, so the reader
    // parses what the writer produced.
    for (int b = 0; b < kBlocks; ++b) fw::encode_residue(bw, &diffs[b * 64], 127);
    bw.align();
    const auto bytes = bw.bytes();
    int16_t r[64];
    for (auto _ : state) {
        // Each pass restarts from the beginning of the stream.
        fw::BitReader br(bytes);
        for (int b = 0; b < kBlocks; ++b) benchmark::DoNotOptimize(fw::decode_residue(br, 127, r));
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_DecodeResidue);
