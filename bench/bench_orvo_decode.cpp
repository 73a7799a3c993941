// Whole-frame decoding and colour conversion through the Orvo reader, single
// threaded, at 1280 x 720 and 1920 x 1080. The clip is synthetic: a key frame
// of random intra blocks, then inter frames dominated by SKIP and MOTION blocks
// with some RESIDUE, INTER and intra blocks, as the encoder tends to produce.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <vector>

#include "kvt_reader.h"
#include "tests/plane/plane_builder.h"
#include "tests/plane/random_plane.h"
#include "tests/support/orvo_file_builder.h"

namespace {

constexpr int kFrames = 6;

// One plane of a frame: its bitstream, with the picture it rebuilds kept as
// the next frame's reference.
std::vector<uint8_t> make_plane(int w, int h, bool key, std::vector<uint8_t>& picture, std::mt19937& rng) {
    fwtest::PlaneBuilder b(w, h, key ? nullptr : picture.data());
    b.chunk_threshold = 512;
    fwtest::BlockMix mix;
    mix.reference = !key;
    if (!key) {
        const int weights[10] = {12, 1, 8, 1, 2, 1, 1, 2, 1, 0};
        std::copy(weights, weights + 10, mix.weight);
    }
    fwtest::random_blocks(b, w, h, rng, mix);
    std::vector<uint8_t> bits = b.finish();
    picture = b.expected();
    return bits;
}

std::string make_clip(uint32_t width, uint32_t height) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("fw_bench_clip_" + std::to_string(width) + "x" + std::to_string(height) + ".orv");
    if (std::filesystem::exists(path)) return path.string();
    fwtest::OrvoFileSpec spec;
    spec.width = width;
    spec.height = height;
    const int lw = static_cast<int>((width + 7) & ~7u), lh = static_cast<int>((height + 7) & ~7u);
    const int cw = static_cast<int>(((width + 1) / 2 + 7) & ~7u),
              ch = static_cast<int>(((height + 1) / 2 + 7) & ~7u);
    std::mt19937 rng(42);
    std::vector<uint8_t> pictures[3];
    for (int k = 0; k < kFrames; ++k) {
        const bool key = k == 0;
        std::vector<uint8_t> packet;
        const std::vector<uint8_t> luma = make_plane(lw, lh, key, pictures[0], rng);
        fwtest::push_u32(packet, static_cast<uint32_t>(luma.size() + 4));
        packet.insert(packet.end(), luma.begin(), luma.end());
        for (int c = 1; c < 3; ++c) {
            const std::vector<uint8_t> chroma = make_plane(cw, ch, key, pictures[c], rng);
            packet.insert(packet.end(), chroma.begin(), chroma.end());
        }
        spec.packets.push_back(std::move(packet));
        spec.key.push_back(key);
    }
    fwtest::write_file(path.string(), fwtest::build_orvo(spec));
    return path.string();
}

// Args: width, height, convert (0 decode only, 1 decode and convert).
void BM_OrvoDecodeFrame(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const bool convert = state.range(2) != 0;
    OrvoReader* reader = OrvoReaderOpen(make_clip(width, height).c_str(), 0x8104000);
    if (!reader) {
        state.SkipWithError("cannot open the clip");
        return;
    }
    std::vector<uint32_t> pixels(size_t{width} * height);
    for (auto _ : state) {
        if (OrvoReaderDecodeFrame(reader) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        if (convert) OrvoReaderBlit(reader, pixels.data(), static_cast<int32_t>(width * 4), height, 0, 0, 3);
        OrvoReaderStep(reader);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    OrvoReaderClose(reader);
}
BENCHMARK(BM_OrvoDecodeFrame)
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
