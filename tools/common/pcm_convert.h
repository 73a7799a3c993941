// Converts the 16-bit samples of a sound source to another rate and channel
// count: a lower rate averages the input frames that fall on each output
// frame, a higher rate interpolates linearly between neighbouring input
// frames with 10 fractional bits; two channels become one by their mean, one
// becomes two by repetition.
#pragma once

#include <cstdint>

#include "pcm_source.h"

namespace fw::tools {

class PcmConverter {
public:
    // out_rate 0 and out_channels other than 1 or 2 keep the source's.
    PcmConverter(PcmSource& source, uint32_t out_rate, uint32_t out_channels);

    uint32_t rate() const { return out_rate_; }
    uint32_t channels() const { return out_channels_; }

    // Reads up to `count` output frames (16-bit, interleaved); fewer only at
    // the end of the source's selection.
    uint32_t read(int16_t* out, uint32_t count);
    // Back to the start of the source's selection.
    void rewind();

private:
    struct Frame {
        int32_t left = 0, right = 0;
    };
    bool next_input(Frame& f);
    void put(int16_t* out, uint32_t at, const Frame& f) const;

    PcmSource& source_;
    uint32_t in_rate_, out_rate_, out_channels_, in_channels_;
    int16_t buffer_[8192];
    uint32_t buffered_ = 0, used_ = 0;  // frames in buffer_ and frames taken
    uint64_t in_read_ = 0;              // input frames taken so far
    uint64_t out_done_ = 0;             // output frames delivered so far
    // Interpolation: input frames a (number a_index) and b (the one after).
    Frame a_{}, b_{};
    uint64_t a_index_ = 0;
    bool primed_ = false;
};

}  // namespace fw::tools
