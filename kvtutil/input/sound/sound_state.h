// The record behind SoundSource::state: the kind's reader, the input buffer
// and the converter's running values.
#pragma once

#include <vector>

#include "sound_reader.h"

struct SoundSourceState {
    std::unique_ptr<fw::sound::SoundReader> reader;
    MessageCallback callback = nullptr;
    std::vector<uint8_t> buffer;  // input bytes read ahead
    uint32_t buffer_end = 0, buffer_pos = 0;
    uint64_t start_skip = 0;     // input bytes before the selection
    uint64_t output_frames = 0;  // output frames of the whole selection
    uint64_t input_frames = 0;   // input frames of the whole selection
    bool progress_started = false;
    bool failure_told = false;
    // Interpolation (higher output rate): the input frame the current
    // segment starts at and the one after it, the value in 1/1024 and its
    // step per output frame.
    fw::sound::StereoSample a, b;
    uint64_t a_index = 0;
    int64_t left_value = 0, right_value = 0, left_step = 0, right_step = 0;
    bool primed = false;
    bool b_real = false;  // b was read (not the last frame held)
};

namespace fw::sound {

// Output frames for `input_frames` frames at in_rate played at out_rate:
// the selection's duration, cut to whole output frames.
uint64_t output_frames_for(uint64_t input_frames, uint32_t in_rate, uint32_t out_rate);

// Writes up to `frames` output frames to dest; fewer only when the input
// ends or fails.
uint32_t convert_frames(SoundSource& s, uint8_t* dest, uint32_t frames);

// Forgets what the converter read ahead.
void reset_converter(SoundSourceState& st);

}  // namespace fw::sound
