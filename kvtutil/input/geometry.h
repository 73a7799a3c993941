// The open's arithmetic: frame range, scaled size, crop window and frame-rate
// conversion.
#pragma once

#include <cstdint>

#include "kvt_input.h"

namespace fw::input {

// One axis of the crop window: the scaled picture is `scaled` long, the window
// `window` long and starts at `origin` (negative: a black border first).
struct CropAxis {
    uint32_t source_origin = 0;  // first scaled column/row copied
    uint32_t copy = 0;           // columns/rows copied
    uint32_t pad = 0;            // window columns/rows beyond the picture
    int32_t destination = 0;     // 0 or negative: where the copy starts in the window
};
CropAxis crop_axis(int32_t origin, uint32_t window, uint32_t scaled);
// Applies crop_axis to both axes of the record (requested origin, output size,
// scaled size).
void apply_crop(FrameSource& fs);

// A requested scale value resolved against the source size (before the -1
// "keep the aspect" rule, which needs both axes).
uint32_t resolve_scale(int32_t requested, uint32_t source);
// Fills scaled width and height from the requested values and the flags.
void apply_scaling(FrameSource& fs, int32_t width, int32_t height, uint32_t flags);

// Start and end frame (1-based, inclusive; 0 = the first / the last; negative
// = a time in milliseconds) to the record's range.
void apply_range(FrameSource& fs, int32_t start, int32_t end, uint32_t rate_num, uint32_t rate_den,
                 uint32_t& first_frame);

// Settles force and adjust rates, the output period and the output frame count.
void apply_rates(FrameSource& fs, uint32_t force_num, uint32_t force_den, uint32_t adjust_num,
                 uint32_t adjust_den);

// Output frames for `frames` source frames: frames x adjust x force-period,
// 64-bit, truncated.
uint64_t output_frames_for(const FrameSource& fs, uint64_t frames);
// Source frames that output frame `delivered` needs read: the source frame it
// shows is this value (0-based within the range).
uint64_t source_frame_for(const FrameSource& fs, uint64_t delivered);

}  // namespace fw::input
