// Rate and channel conversion of sound samples.
#include "pcm_convert.h"

#include <cstddef>

namespace fw::tools {

PcmConverter::PcmConverter(PcmSource& source, uint32_t out_rate, uint32_t out_channels)
    : source_(source),
      in_rate_(source.pcm_format().rate),
      out_rate_(out_rate ? out_rate : source.pcm_format().rate),
      out_channels_(out_channels == 1 || out_channels == 2 ? out_channels : source.pcm_format().channels),
      in_channels_(source.pcm_format().channels) {}

void PcmConverter::rewind() {
    source_.rewind();
    buffered_ = used_ = 0;
    in_read_ = out_done_ = 0;
    a_index_ = 0;
    primed_ = false;
}

bool PcmConverter::next_input(Frame& f) {
    const uint32_t channels = in_channels_;
    if (used_ == buffered_) {
        // Room for 4096 frames, so two-channel input fits; mono input fills half the buffer.
        buffered_ = source_.read(buffer_, static_cast<uint32_t>(sizeof buffer_ / sizeof buffer_[0] / 2));
        used_ = 0;
        if (buffered_ == 0) return false;
    }
    const int16_t* s = buffer_ + std::size_t{used_} * channels;
    f.left = s[0];
    // Mono input is copied to both sides so the averaging and interpolation code handles one
    // layout.
    f.right = channels == 2 ? s[1] : s[0];
    ++used_;
    ++in_read_;
    return true;
}

void PcmConverter::put(int16_t* out, uint32_t at, const Frame& f) const {
    if (out_channels_ == 1) {
        // Two channels are mixed to one by their mean.
        out[at] = static_cast<int16_t>((f.left + f.right) / 2);
    } else {
        int16_t* pair = out + 2 * size_t{at};
        pair[0] = static_cast<int16_t>(f.left);
        pair[1] = static_cast<int16_t>(f.right);
    }
}

uint32_t PcmConverter::read(int16_t* out, uint32_t count) {
    uint32_t done = 0;
    if (out_rate_ == in_rate_) {
        Frame f;
        while (done < count && next_input(f)) put(out, done++, f);
    } else if (out_rate_ < in_rate_) {
        // Each output frame averages the input frames up to its end.
        while (done < count) {
            int64_t left = 0, right = 0, n = 0;
            Frame f;
            // Input is taken until out_rate × in_read / in_rate reaches the next output frame. For
            // example, from 48000 Hz to 16000 Hz the first output frame needs in_read = 3, so it
            // averages 3 input frames.
            while (n == 0 || uint64_t{out_rate_} * in_read_ / in_rate_ < out_done_ + 1) {
                if (!next_input(f)) break;
                left += f.left;
                right += f.right;
                ++n;
            }
            // The source has ended with no input for this frame.
            if (n == 0) break;
            put(out, done++, {static_cast<int32_t>(left / n), static_cast<int32_t>(right / n)});
            ++out_done_;
        }
    } else {
        // Output frame o sits at input position o * in / out: between input
        // frames a and b, a fraction in 1/1024 of the way.
        const uint64_t total = source_.frames() * out_rate_ / in_rate_;
        if (!primed_) {
            // An empty source gives nothing, and a single frame serves as both neighbours.
            if (!next_input(a_)) return 0;
            if (!next_input(b_)) b_ = a_;
            a_index_ = 0;
            primed_ = true;
        }
        while (done < count && out_done_ < total) {
            const uint64_t position = out_done_ * in_rate_;
            const uint64_t i = position / out_rate_;
            // a_ is moved forward to input frame i. Past the end of the input, the last frame is
            // repeated.
            while (a_index_ < i) {
                a_ = b_;
                if (!next_input(b_)) b_ = a_;
                ++a_index_;
            }
            // For example, from 22050 Hz to 44100 Hz, output frame 1 gives position 22050, i = 0
            // and frac = 512, which is halfway between a and b.
            const auto frac = static_cast<int32_t>(position % out_rate_ * 1024 / out_rate_);
            const Frame v{a_.left + (b_.left - a_.left) * frac / 1024,
                          a_.right + (b_.right - a_.right) * frac / 1024};
            put(out, done++, v);
            ++out_done_;
        }
    }
    return done;
}

}  // namespace fw::tools
