// The sound orvomix mixes in.
#include "sound.h"

namespace fw::orvomix {
namespace {

// What the sound source reported while opening.
std::string g_open_error;

// Kept as the open callback: only error-kind messages with text are stored, each replacing the one
// before; other kinds and null text are dropped, and 0 is returned in every case.
uint8_t keep_error(const char* text, uint32_t kind) {
    if (kind == MESSAGE_ERROR && text) g_open_error = text;
    return 0;
}

}  // namespace

const std::string& last_sound_error() { return g_open_error; }

std::string open_sound(const Options& o, Sound& sound) {
    std::string name = o.sound;
    // The offset rides on the name after a "|": sound "a.orv" at offset 4096 opens "a.orv|4096";
    // with no offset the name is unchanged.
    if (o.sound_offset != 0) name.append("|").append(std::to_string(o.sound_offset));
    // Zero unless a headerless layout is given; otherwise the layout plus eight times the rate
    // switch, less one (layout 2, rate 3 gives 25); the skip likewise counts only with a layout.
    const uint32_t raw = o.raw_layout ? static_cast<uint32_t>(o.raw_layout) + o.raw_rate * 8 - 1 : 0;
    const uint64_t skip = o.raw_layout ? o.skip_bytes : 0;
    // Cleared first so that a message kept from an earlier open is not reported for this one.
    g_open_error.clear();
    // The mixer takes 16-bit samples; the track's own width is set apart.
    sound.source.reset(SFileOpen(name.c_str(), static_cast<uint32_t>(o.out_rate), 16,
                                 static_cast<uint32_t>(o.out_channels), o.start_ms, o.end_ms, o.input_track,
                                 raw, static_cast<uint32_t>(skip), static_cast<uint32_t>(skip >> 32),
                                 keep_error));
    // A refusal that reported no error gets a fixed text instead.
    if (!sound.source) return g_open_error.empty() ? "Error opening the audio input file." : g_open_error;
    if (sound.source->output_rate > 65535) {
        return "The sound's rate of " + std::to_string(sound.source->output_rate) +
               " Hz is above 65535 Hz, the most a track holds: give /r with a lower rate.";
    }
    return {};
}

uint32_t fill_sound(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes) {
    auto& s = *static_cast<Sound*>(user);
    SoundSource* source = s.source.get();
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = SFileGet(source, out, bytes);
    // A short read means the source ran out; with looping it is rewound and read again until the
    // request is met, e.g. 1000 bytes asked with 600 left gives 600, a rewind, then 400. An empty
    // source, a read failure or a rewind that yields nothing stops the loop.
    while (done < bytes && s.loop && source->output_bytes > 0 && !source->read_failed) {
        SFileReset(source);
        const uint32_t more = SFileGet(source, out + done, bytes - done);
        if (more == 0) break;
        done += more;
    }
    // Fewer bytes than asked are returned when the sound ends without looping.
    return done;
}

}  // namespace fw::orvomix
