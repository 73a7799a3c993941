// Constant tables of the transform audio codec (the band scale lives in its own file).
#include "common/audio/audio_tables.h"

namespace fw {

// Band edges map to bins as edge * (n / 2) / half_rate. At 44100 Hz DCT (n = 2048, half_rate
// 22050), all 25 edges lie below half_rate, and edge 100 maps to bin 4.
const uint32_t kAudioCritFreq[kAudioCritCount] = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270,  1480,  1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500,
};

const uint8_t kAudioRunLength[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

// audio_float29_encode never yields an exponent above 23, so it never produces the zero entries.
const float kAudioFloatExpScale[32] = {
    0x1p-23f, 0x1p-22f, 0x1p-21f, 0x1p-20f, 0x1p-19f, 0x1p-18f, 0x1p-17f, 0x1p-16f,
    0x1p-15f, 0x1p-14f, 0x1p-13f, 0x1p-12f, 0x1p-11f, 0x1p-10f, 0x1p-9f,  0x1p-8f,
    0x1p-7f,  0x1p-6f,  0x1p-5f,  0x1p-4f,  0x1p-3f,  0x1p-2f,  0x1p-1f,  0x1p0f,
    0.0f,     0.0f,     0.0f,     0.0f,     0.0f,     0.0f,     0.0f,     0.0f,
};

const float kAudioSpread[kAudioSpreadCount] = {
    3.8e-06f,   0.0010497f, 0.1347701f, 1.0f,     0.07875f, 0.0146941f,
    0.0052495f, 0.0005273f, 5.07e-05f,  4.8e-06f, 4e-07f,
};

}  // namespace fw
