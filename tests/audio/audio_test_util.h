// Helpers shared by the audio codec tests: owned transform tables and
// generated test signals.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "common/audio/audio_fft.h"
#include "common/runtime/runtime.h"

namespace fwtest {

struct BlockDeleter {
    void operator()(void* p) const { utilfree(p); }
};

// Transform tables of length n in their own grouped block.
struct OwnedFft {
    fw::AudioFft fft;
    std::unique_ptr<void, BlockDeleter> block;
    explicit OwnedFft(uint32_t n) {
        fw::audio_fft_plan(fft, n);
        block.reset(fw::BlockPlanCommit(16));
        if (block) fw::audio_fft_init(fft);
    }
};

}  // namespace fwtest
