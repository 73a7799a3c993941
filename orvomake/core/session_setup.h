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

// Key decision of one frame handed over: with a key interval, the countdown
// forces a key frame when it reaches 1; a key frame restarts the countdown.
bool DecideKeyFrame(uint32_t interval, uint32_t& countdown, bool requested);

}  // namespace fw
