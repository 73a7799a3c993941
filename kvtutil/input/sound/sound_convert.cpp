// Conversion of input sample frames to the delivered format. A lower output
// rate averages the input frames that end within each output frame; a higher
// one interpolates linearly in steps of 1/1024 from each input frame to the
// next; two channels become one by their mean and one becomes two by
// repetition; 8-bit samples are offset by 128 around the 16-bit value / 256.
#include <algorithm>

#include "sound_state.h"

namespace fw::sound {
namespace {

// The next input frame as 16-bit values; false at the end of the selection.
inline bool next_input(SoundSource& s, StereoSample& out) {
    SoundSourceState& st = *s.state;
    const uint32_t fb = s.input_frame_bytes;
    if (st.buffer_end - st.buffer_pos < fb) {
        if (s.bytes_left < fb) return false;
        auto want = static_cast<uint32_t>(std::min<uint64_t>(st.buffer.size(), s.bytes_left));
        want -= want % fb;
        const uint32_t got = st.reader->read(std::span<uint8_t>(st.buffer.data(), want));
        st.buffer_pos = 0;
        st.buffer_end = got - got % fb;
        if (st.buffer_end == 0) {
            s.bytes_left = 0;  // the input ended before its announced length
            return false;
        }
        s.bytes_left -= st.buffer_end;
    }
    const uint8_t* p = st.buffer.data() + st.buffer_pos;
    st.buffer_pos += fb;
    ++s.input_frames_read;
    if (s.input_bits == 16) {
        out.left = static_cast<int16_t>(p[0] | p[1] << 8);
        out.right = s.input_channels == 2 ? static_cast<int16_t>(p[2] | p[3] << 8) : out.left;
    } else {
        out.left = (p[0] - 128) * 256;
        out.right = s.input_channels == 2 ? (p[1] - 128) * 256 : out.left;
    }
    return true;
}

inline uint8_t* put(const SoundSource& s, uint8_t* dest, int32_t left, int32_t right) {
    if (s.output_channels == 1) left = right = (left + right) / 2;
    const int32_t values[2] = {left, right};
    for (uint32_t c = 0; c < s.output_channels; ++c) {
        if (s.output_bits == 16) {
            *dest++ = static_cast<uint8_t>(values[c]);
            *dest++ = static_cast<uint8_t>(values[c] >> 8);
        } else {
            *dest++ = static_cast<uint8_t>(values[c] / 256 + 128);
        }
    }
    return dest;
}

uint32_t same_rate(SoundSource& s, uint8_t* dest, uint32_t frames) {
    uint32_t done = 0;
    StereoSample f;
    while (done < frames && next_input(s, f)) {
        dest = put(s, dest, f.left, f.right);
        ++done;
    }
    return done;
}

// Output frame o averages the input frames read while out * frames read / in
// stays below o + 1 (at least one).
uint32_t lower_rate(SoundSource& s, uint8_t* dest, uint32_t frames) {
    uint32_t done = 0;
    const uint64_t in = s.input_rate, out = s.output_rate;
    while (done < frames) {
        const uint64_t o = s.output_frames_delivered + done;
        int64_t left = 0, right = 0, n = 0;
        StereoSample f;
        while ((n == 0 || out * s.input_frames_read / in < o + 1) && next_input(s, f)) {
            left += f.left;
            right += f.right;
            ++n;
        }
        if (n == 0) break;
        dest = put(s, dest, static_cast<int32_t>(left / n), static_cast<int32_t>(right / n));
        ++done;
    }
    return done;
}

// Starts the segment from input frame a to b: the value at a, and the step
// that reaches b at the first output frame of the next segment.
void start_segment(SoundSource& s, uint64_t o) {
    SoundSourceState& st = *s.state;
    const uint64_t in = s.input_rate, out = s.output_rate;
    const uint64_t next_first =
        (out * (st.a_index + 1) + in - 1) / in;  // first output frame of segment a + 1
    const auto n = static_cast<int64_t>(std::max<uint64_t>(next_first - o, 1));
    st.left_value = int64_t{st.a.left} * 1024;
    st.right_value = int64_t{st.a.right} * 1024;
    st.left_step = (int64_t{st.b.left} - st.a.left) * 1024 / n;
    st.right_step = (int64_t{st.b.right} - st.a.right) * 1024 / n;
}

uint32_t higher_rate(SoundSource& s, uint8_t* dest, uint32_t frames) {
    SoundSourceState& st = *s.state;
    const uint64_t in = s.input_rate, out = s.output_rate;
    uint32_t done = 0;
    if (!st.primed) {
        if (!next_input(s, st.a)) return 0;
        st.b_real = next_input(s, st.b);
        if (!st.b_real) st.b = st.a;
        st.a_index = 0;
        st.primed = true;
        start_segment(s, s.output_frames_delivered);
    }
    while (done < frames) {
        const uint64_t o = s.output_frames_delivered + done;
        // Output frame o belongs to segment a while o * in < (a + 1) * out.
        while (o * in >= out * (st.a_index + 1)) {
            if (!st.b_real) return done;  // the input ended early
            st.a = st.b;
            ++st.a_index;
            st.b_real = next_input(s, st.b);
            if (!st.b_real) st.b = st.a;  // the last frame holds
            start_segment(s, o);
        }
        dest = put(s, dest, static_cast<int32_t>(st.left_value / 1024),
                   static_cast<int32_t>(st.right_value / 1024));
        st.left_value += st.left_step;
        st.right_value += st.right_step;
        ++done;
    }
    return done;
}

}  // namespace

uint64_t output_frames_for(uint64_t input_frames, uint32_t in_rate, uint32_t out_rate) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(input_frames) * out_rate / in_rate);
}

void reset_converter(SoundSourceState& st) {
    st.buffer_end = st.buffer_pos = 0;
    st.a = st.b = {};
    st.a_index = 0;
    st.left_value = st.right_value = st.left_step = st.right_step = 0;
    st.primed = false;
    st.b_real = false;
}

uint32_t convert_frames(SoundSource& s, uint8_t* dest, uint32_t frames) {
    const uint64_t left = s.state->output_frames - s.output_frames_delivered;
    frames = static_cast<uint32_t>(std::min<uint64_t>(frames, left));
    uint32_t done = 0;
    if (s.output_rate == s.input_rate) {
        done = same_rate(s, dest, frames);
    } else if (s.output_rate < s.input_rate) {
        done = lower_rate(s, dest, frames);
    } else {
        done = higher_rate(s, dest, frames);
    }
    s.output_frames_delivered += done;
    return done;
}

}  // namespace fw::sound
