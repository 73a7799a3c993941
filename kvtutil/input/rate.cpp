// Frame range and frame-rate conversion. The force rate is the rate at which
// the source's frames are taken to play; the adjust rate is the output rate,
// reached by repeating or dropping frames: output frame k shows source frame
// floor(k x force / adjust) of the range.
#include <algorithm>

#include "geometry.h"
#include "kvt_strings.h"

namespace fw::input {

namespace {

constexpr uint32_t kLastFrame = 16777215;

// A range bound: frames as given, or a time (negative milliseconds) turned
// into the 1-based frame showing at that time.
uint32_t bound_to_frame(int32_t value, uint32_t rate_num, uint32_t rate_den) {
    if (value >= 0) return static_cast<uint32_t>(value);
    const uint64_t ms = static_cast<uint64_t>(-static_cast<int64_t>(value));
    if (rate_den == 0) return 1;
    return static_cast<uint32_t>(
        std::min<uint64_t>(ms * rate_num / (uint64_t{rate_den} * 1000) + 1, kLastFrame));
}

}  // namespace

void apply_range(FrameSource& fs, int32_t start_arg, int32_t end_arg, uint32_t rate_num, uint32_t rate_den,
                 uint32_t& first_frame) {
    fs.total_frames = fs.frame_count;
    uint32_t start = bound_to_frame(start_arg, rate_num, rate_den);
    uint32_t end = bound_to_frame(end_arg, rate_num, rate_den);
    start = std::min(start ? start : 1, fs.total_frames);
    end = std::max(std::min(end ? end : kLastFrame, fs.total_frames), start);
    first_frame = start ? start - 1 : 0;
    fs.frame_count = fs.total_frames ? end - start + 1 : 0;
}

uint64_t output_frames_for(const FrameSource& fs, uint64_t frames) {
    const unsigned __int128 num = static_cast<unsigned __int128>(frames) * fs.adjust_num * fs.force_den;
    const uint64_t den = uint64_t{fs.adjust_den} * fs.force_num;
    return den ? static_cast<uint64_t>(num / den) : 0;
}

uint64_t source_frame_for(const FrameSource& fs, uint64_t delivered) {
    const unsigned __int128 num = static_cast<unsigned __int128>(delivered) * fs.force_num * fs.adjust_den;
    const uint64_t den = uint64_t{fs.force_den} * fs.adjust_num;
    return den ? static_cast<uint64_t>(num / den) : 0;
}

void apply_rates(FrameSource& fs, uint32_t force_num, uint32_t force_den, uint32_t adjust_num,
                 uint32_t adjust_den) {
    GCDNums(&fs.source_num, &fs.source_den);
    if (force_num == 0 || force_den == 0) {
        fs.force_num = fs.source_num;
        fs.force_den = fs.source_den;
    } else {
        fs.force_num = force_num;
        fs.force_den = force_den;
    }
    GCDNums(&fs.force_num, &fs.force_den);
    fs.adjust_num = fs.force_num;
    fs.adjust_den = fs.force_den;
    if (adjust_num != 0 && adjust_den != 0) {
        GCDNums(&adjust_num, &adjust_den);
        FrameSource trial = fs;
        trial.adjust_num = adjust_num;
        trial.adjust_den = adjust_den;
        // An adjust rate that leaves no output frame falls back to the force rate.
        if (output_frames_for(trial, fs.frame_count) != 0) {
            fs.adjust_num = adjust_num;
            fs.adjust_den = adjust_den;
        }
    }
    fs.output_period =
        fs.adjust_num
            ? -static_cast<int32_t>(static_cast<uint32_t>(uint64_t{100000} * fs.adjust_den / fs.adjust_num))
            : 0;
    const uint64_t count = output_frames_for(fs, fs.frame_count);
    fs.output_frame_count = static_cast<uint32_t>(std::clamp<uint64_t>(count, 1, UINT32_MAX));
}

}  // namespace fw::input
