// The sound orvomix mixes in.
#include "sound.h"

#include <cstdlib>

#include "open_reason.h"

namespace fw::orvomix {

std::string open_sound(const Options& o, Sound& sound) {
    const tools::WavStatus status =
        o.sound_offset == 0 ? sound.wav.open(o.sound) : tools::WavStatus::kNotWave;
    auto end_or_none = [](int64_t end) { return end == 0 ? -1 : end; };
    if (status == tools::WavStatus::kOk) {
        sound.wav.select(std::abs(int64_t{o.start_ms}), end_or_none(std::abs(int64_t{o.end_ms})));
        sound.source = &sound.wav;
        return {};
    }
    if (status == tools::WavStatus::kNotWave) {
        const std::string why = sound.orvo.open(o.sound, o.sound_offset, o.input_track);
        if (why.empty()) {
            auto ms = [&](int64_t v, bool start) {
                if (v >= 0) return v;
                return sound.orvo.movie_ms(static_cast<uint64_t>(-v) - (start ? 1 : 0));
            };
            sound.orvo.select(ms(o.start_ms, true), end_or_none(ms(o.end_ms, false)));
            sound.source = &sound.orvo;
            return {};
        }
        if (!sound.orvo.not_orvo()) return why;
    }
    std::string why = tools::WavStatusText(status);
    if (status == tools::WavStatus::kCannotOpen) {
        const std::string reason = tools::open_failure_reason(o.sound);
        why = "The file cannot be opened" + (reason.empty() ? std::string(".") : ": " + reason + ".");
    }
    return std::string("Error opening the audio input file.\n\n") + o.sound + ": " + why;
}

uint32_t fill_sound(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes) {
    auto& s = *static_cast<Sound*>(user);
    auto* out = static_cast<int16_t*>(buffer);
    const uint32_t channels = s.convert->channels();
    const uint32_t wanted = bytes / s.frame_bytes;
    uint32_t done = s.convert->read(out, wanted);
    while (done < wanted && s.loop && s.source->frames() > 0 && !s.source->failed()) {
        s.convert->rewind();
        const uint32_t more = s.convert->read(out + size_t{done} * channels, wanted - done);
        if (more == 0) break;
        done += more;
    }
    return done * s.frame_bytes;
}

}  // namespace fw::orvomix
