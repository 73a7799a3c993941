// Helpers of the Zembra reader tests: random pictures that a chosen set of
// block runs codes exactly, movies written through the writer, and an owning
// movie handle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kvt_zembra.h"
#include "kvtutil/zembra/writer/picture_coder.h"
#include "kvtutil/zembra/writer/zembra_writer.h"

namespace fwtest {

using fw::zembra::BlockRun;
using fw::zembra::FrameSpec;
using fw::zembra::FullMode;
using fw::zembra::MovieSpec;

struct MovieCloser {
    void operator()(ZembMovie* m) const { ZembClose(m); }
};
using MoviePtr = std::unique_ptr<ZembMovie, MovieCloser>;

inline MoviePtr open_movie(const std::string& path, uint32_t read_ahead = 0) {
    return MoviePtr(ZembOpen(path.c_str(), 0, read_ahead));
}

// A coded picture and the runs that code it.
struct CodedPicture {
    std::vector<uint8_t> pixels;  // width x coded height
    std::vector<BlockRun> runs;
};

// Random runs of every type the magic allows, with pixels each run's coding
// reproduces; skip blocks repeat the previous picture.
inline CodedPicture random_picture(std::mt19937& rng, uint32_t width, uint32_t height, bool magic4,
                                   const std::vector<uint8_t>& previous) {
    CodedPicture p;
    p.pixels.assign(size_t{width} * height, 0);
    const uint32_t per_row = width / 4;
    const uint32_t total = per_row * (height / 4);
    auto px = [&](uint32_t block, uint32_t x, uint32_t y) -> uint8_t& {
        return p.pixels[(block / per_row * 4 + y) * width + block % per_row * 4 + x];
    };
    uint32_t block = 0;
    while (block < total) {
        BlockRun run;
        run.type = static_cast<uint8_t>(rng() % 4);
        if (previous.empty() && run.type == 2) run.type = 3;  // nothing to keep yet
        const uint32_t pick = rng() % 10;
        run.count = pick == 0 ? 128 + rng() % 200 : 1 + rng() % (pick < 5 ? 4 : 60);
        run.count = std::min(run.count, total - block);
        run.mode = magic4 ? static_cast<FullMode>(rng() % 3) : FullMode::kNormal;
        const uint8_t solid = static_cast<uint8_t>(rng());
        for (uint32_t b = block; b < block + run.count; ++b) {
            const uint8_t c0 = static_cast<uint8_t>(rng()), c1 = static_cast<uint8_t>(rng());
            const uint32_t map = rng() & 0xFFFF;
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    uint8_t v = 0;
                    switch (run.type) {
                        case 0:
                            v = (map >> (4 * y + x) & 1) ? c1 : c0;
                            break;
                        case 1: {
                            const uint32_t sy = run.mode == FullMode::kNormal ? y : y & 2;
                            const uint32_t sx = run.mode == FullMode::kDouble ? x & 2 : x;
                            v = px(b, sx, sy);
                            if (sx == x && sy == y) v = static_cast<uint8_t>(rng());
                            break;
                        }
                        case 2:
                            v = previous.empty()
                                    ? 0
                                    : previous[(b / per_row * 4 + y) * width + b % per_row * 4 + x];
                            break;
                        default:
                            v = solid;
                    }
                    px(b, x, y) = v;
                }
            }
        }
        p.runs.push_back(run);
        block += run.count;
    }
    return p;
}

}  // namespace fwtest
