// The values a session derives from the arguments of OrvoMake: the reduced
// frame rate, the flags from the option code, the window length and the padded
// plane sizes.
#pragma once

#include <cstdint>

namespace fw {

struct FrameRate {
    uint32_t num = 0;
    uint32_t den = 0;
};

// Divides numerator and denominator by their greatest common divisor until it
// is 1. A rate of 0/0 stays as it is.
FrameRate ReduceFrameRate(uint32_t num, uint32_t den);

struct OptionCode {
    uint32_t scaling = 0;  // code mod 100
    bool grayscale = false;
    bool alpha = false;
    uint32_t flags = 0;  // video flags word: scaling code, grayscale, alpha
};

OptionCode DecodeOptionCode(uint32_t code);

// Look-ahead window length: the preview count clamped to 2..64.
uint32_t ClampPreview(uint32_t preview);

struct PlaneSizes {
    uint32_t luma_width = 0, luma_height = 0;
    uint32_t chroma_width = 0, chroma_height = 0;
};

// Padded plane sizes (multiples of 8). False when they cannot be represented.
bool ComputePlaneSizes(uint32_t width, uint32_t height, PlaneSizes& out);

// Capacity of the output buffer of a padded width x height plane: enough for
// any plane the frame coder can write. No block is given more bits than its
// 64 samples coded raw, and no table codes a value in more bits than the
// fixed 4-bit code, so a block costs at most about 90 bytes with its fields
// (1.5 bytes per sample allows for that); every block row may open a chunk in
// each bundle (64 bytes a row), and the plane's tree descriptors and
// alignment take less than 512 bytes. Area * 11 / 10 alone is too small for
// small planes, whose descriptors outweigh their samples.
uint64_t PlaneOutputBytes(uint32_t width, uint32_t height);

// Key decision of one frame handed over: with a key interval, the countdown
// forces a key frame when it reaches 1; a key frame restarts the countdown.
bool DecideKeyFrame(uint32_t interval, uint32_t& countdown, bool requested);

}  // namespace fw
