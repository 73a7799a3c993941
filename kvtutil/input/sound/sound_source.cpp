// Opening, reading, rewinding and closing a sound source: the kind is found
// by its probe, a part of the sound is selected, and the samples are
// converted to the format the caller asked for.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "kvt_strings.h"
#include "list_sound.h"
#include "sound_state.h"

using namespace fw::sound;

namespace {

constexpr uint32_t kBufferBytes = 16384;
// 2^40 sample frames: over twelve days at 1000000 Hz.
constexpr uint64_t kMaxFrames = uint64_t{1} << 40;

void tell(MessageCallback callback, const char* text, uint32_t kind) {
    if (callback) callback(text, kind);
}

void tell(MessageCallback callback, const std::string& text, uint32_t kind) {
    tell(callback, text.c_str(), kind);
}

void copy_name(char (&dest)[128], const std::string& text) {
    const size_t n = std::min(text.size(), sizeof dest - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

// The name with ".wav" added when it has no extension; lists, sequences and
// movies inside programs keep theirs.
std::string candidate_name(const char* name) {
    std::string s = name;
    if (HasExtension(name) || s.find('?') != std::string::npos || s.find('|') != std::string::npos) return s;
    return s + ".wav";
}

// Why no probe took the file: it cannot be opened, or is of no known kind.
std::string unknown_reason(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("the file cannot be opened (") + std::strerror(errno) + ").";
    ::close(fd);
    return "not a WAVE file, a list, or an Orvo, Zembra, AVI, QuickTime or MP4 movie.";
}

// Finds the kind: a list or sequence, a raw file, or the first probe that
// recognises the file.
ProbeResult open_kind(const std::string& name, const SoundRequest& request, uint32_t raw_format,
                      uint64_t skip, MessageCallback callback, SoundProbeOutcome& out) {
    const ProbeResult list = open_sound_list(name, request.output, callback, out);
    if (list != ProbeResult::not_mine) return list;
    if (raw_format != 0) {
        const PcmLayout raw{raw_format >> 3, raw_format & SOUND_RAW_16BIT ? 16u : 8u,
                            raw_format & SOUND_RAW_STEREO ? 2u : 1u};
        return open_raw(name, raw, skip, out);
    }
    for (SoundProbe probe : sound_probes()) {
        const ProbeResult r = probe(request, out);
        if (r != ProbeResult::not_mine) return r;
    }
    return ProbeResult::not_mine;
}

// Milliseconds of a start or end: negative values count video frames of the
// movie (start -n: from frame n on; end -n: up to frame n), or are made
// positive when the input has no frames.
int64_t selection_ms(int32_t value, bool is_start, uint64_t frame_period) {
    if (value >= 0) return value;
    const uint64_t n = static_cast<uint64_t>(-int64_t{value});
    if (frame_period == 0) return static_cast<int64_t>(n);
    const unsigned __int128 ms = static_cast<unsigned __int128>(is_start ? n - 1 : n) * frame_period / 100;
    return static_cast<int64_t>(std::min<unsigned __int128>(ms, kMaxFrames));
}

// Applies the part chosen by start and end to the input's length; returns
// the input frames to skip and sets `frames` to those that remain.
uint64_t select_part(uint64_t& frames, uint32_t rate, int64_t start_ms, int64_t end_ms) {
    const auto at = [rate](int64_t ms) {
        return static_cast<uint64_t>(static_cast<unsigned __int128>(ms) * rate / 1000);
    };
    const uint64_t skip = std::min(at(start_ms), frames);
    frames -= skip;
    // An end of 0 means "to the end"; an end before the start is ignored.
    if (end_ms != 0 && end_ms >= start_ms) frames = std::min(frames, at(end_ms) - skip);
    return skip;
}

SoundSource* make_source(const std::string& name, SoundProbeOutcome& opened, uint32_t rate, uint32_t bits,
                         uint32_t channels, int32_t start, int32_t end, MessageCallback callback) {
    auto* s = new (std::nothrow) SoundSource{};
    auto* st = new (std::nothrow) SoundSourceState;
    if (!s || !st) {
        delete s;
        delete st;
        return nullptr;
    }
    s->state = st;
    st->callback = callback;
    st->reader = std::move(opened.reader);
    const SoundFacts& f = opened.facts;
    copy_name(s->file_name, name);
    copy_name(s->type_name, f.type_name);
    s->kind = f.kind;
    s->input_rate = f.layout.rate;
    s->input_bits = f.layout.bits;
    s->input_channels = f.layout.channels;
    s->input_frame_bytes = f.layout.frame_bytes();
    s->output_rate = rate ? rate : s->input_rate;
    s->output_bits = bits == 8 || bits == 16 ? bits : s->input_bits;
    s->output_channels = channels == 1 || channels == 2 ? channels : s->input_channels;
    s->output_frame_bytes = s->output_bits / 8 * s->output_channels;

    const uint64_t period = f.kind == SOUND_SOURCE_LIST || f.kind == SOUND_SOURCE_WAVE ? 0 : f.frame_period;
    // Lengths claimed by damaged headers are cut to a bound no real sound
    // reaches, which keeps every product of a count and a rate within 64 bits.
    uint64_t frames = std::min(f.bytes / s->input_frame_bytes, kMaxFrames);
    const uint64_t skip = select_part(frames, s->input_rate, selection_ms(start, true, period),
                                      selection_ms(end, false, period));
    st->start_skip = skip * s->input_frame_bytes;
    st->input_frames = frames;
    st->output_frames = std::min(output_frames_for(frames, s->input_rate, s->output_rate), kMaxFrames);
    s->total_bytes = frames * s->input_frame_bytes;
    s->output_bytes = st->output_frames * s->output_frame_bytes;
    st->buffer.resize(kBufferBytes - kBufferBytes % 4);
    SFileReset(s);
    return s;
}

}  // namespace

FW_API SoundSource* SFileOpen(const char* name, uint32_t rate, uint32_t bits, uint32_t channels,
                              int32_t start, int32_t end, uint32_t track, uint32_t raw_format,
                              uint32_t skip_low, uint32_t skip_high, MessageCallback callback) FW_NOEXCEPT
    try {
    if (!name || !*name) {
        tell(callback, "Error opening the audio input file.", MESSAGE_ERROR);
        return nullptr;
    }
    const std::string candidate = candidate_name(name);
    if (candidate.size() >= sizeof SoundSource::file_name) {
        tell(callback,
             "Error opening the audio input file.\n\n" + candidate + ": the name is longer than 127 bytes.",
             MESSAGE_ERROR);
        return nullptr;
    }
    if (rate > kMaxRate) {
        tell(callback,
             "Error opening the audio input file.\n\nThe output rate " + std::to_string(rate) +
                 " Hz is above 1000000 Hz.",
             MESSAGE_ERROR);
        return nullptr;
    }
    SoundRequest request{candidate, track, {rate, bits, channels}};
    SoundProbeOutcome out;
    const uint64_t skip = uint64_t{skip_high} << 32 | skip_low;
    switch (open_kind(candidate, request, raw_format, skip, callback, out)) {
        case ProbeResult::opened:
            break;
        case ProbeResult::refused:
            tell(callback, out.refusal, MESSAGE_ERROR);
            return nullptr;
        case ProbeResult::not_mine:
            tell(callback,
                 "Error opening the audio input file.\n\n" + candidate + ": " + unknown_reason(candidate),
                 MESSAGE_ERROR);
            return nullptr;
    }
    SoundSource* s = make_source(candidate, out, rate, bits, channels, start, end, callback);
    if (!s) tell(callback, "Out of memory.", MESSAGE_ERROR);
    return s;
} catch (...) {
    tell(callback, "Out of memory.", MESSAGE_ERROR);
    return nullptr;
}

FW_API uint32_t SFileGet(SoundSource* s, void* buffer, uint32_t bytes) FW_NOEXCEPT try {
    if (!s || !s->state || !buffer || s->output_frame_bytes == 0) return 0;
    SoundSourceState& st = *s->state;
    if (st.callback && s->total_bytes > 0) {
        char line[64];
        const uint64_t done = s->total_bytes - std::min(s->bytes_left, s->total_bytes);
        std::snprintf(line, sizeof line, "Processing sound data (%i%%)...",
                      static_cast<int>(done * 100 / s->total_bytes));
        st.callback(line, s->input_frames_read == 0 ? MESSAGE_PROGRESS_FIRST : MESSAGE_PROGRESS);
    }
    const uint32_t frames = bytes / s->output_frame_bytes;
    const uint32_t done = convert_frames(*s, static_cast<uint8_t*>(buffer), frames);
    if (!st.reader->failure().empty() && !s->read_failed) {
        s->read_failed = 1;
        tell(st.callback,
             std::string("The sound cannot be read to its end.\n\n") + s->file_name + ": " +
                 st.reader->failure(),
             MESSAGE_ERROR);
    }
    if (done < frames || s->output_frames_delivered >= st.output_frames) s->end_reached = 1;
    return done * s->output_frame_bytes;
} catch (...) {
    // The sound ends here; a caller learns why.
    if (s->state->callback) s->state->callback("Out of memory.", MESSAGE_ERROR);
    s->read_failed = 1;
    return 0;
}

FW_API void SFileReset(SoundSource* s) FW_NOEXCEPT {
    if (!s || !s->state) return;
    SoundSourceState& st = *s->state;
    reset_converter(st);
    s->output_frames_delivered = 0;
    s->input_frames_read = 0;
    s->bytes_left = s->total_bytes;
    s->end_reached = st.output_frames == 0 ? 1 : 0;
    if (!st.reader->rewind() || (st.start_skip > 0 && !st.reader->skip(st.start_skip))) {
        s->bytes_left = 0;
        s->end_reached = 1;
    }
}

FW_API void SFileClose(SoundSource* s) FW_NOEXCEPT {
    if (!s) return;
    delete s->state;
    *s = SoundSource{};
    delete s;
}
