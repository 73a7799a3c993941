// A tiny AAC-LC bitstream writer for the sound reader's tests (no AAC encoder
// is packaged): raw data blocks of long windows whose spectrum is either all
// zero (ZERO_HCB, no sections at all) or perceptual noise in the lowest
// scalefactor band at a chosen energy, and the AudioSpecificConfig that
// describes them.
#pragma once

#include <cstdint>
#include <vector>

namespace fwtest {

// AAC-LC (object type 2) at a sampling-frequency index (3 = 48000, 4 = 44100,
// 8 = 16000) with 1 or 2 channels.
std::vector<uint8_t> aac_lc_config(uint32_t frequency_index, uint32_t channels);

// One raw data block of 1024 silent sample frames: a single channel element
// (1 channel) or a channel pair (2 channels), then the end element.
std::vector<uint8_t> aac_silent_block(uint32_t channels);

// One single-channel raw data block whose only coded band is band 0 filled
// with noise (the decoder's perceptual noise substitution); each step of
// `energy` is 1.5 dB (4 steps double the amplitude).
std::vector<uint8_t> aac_noise_block(int32_t energy);

}  // namespace fwtest
