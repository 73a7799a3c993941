// Fixtures of the sound-source tests: PCM WAVE files with any header values,
// deterministic test samples, and reading a whole source.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kvt_sound.h"
#include "tests/support/orvo_file_builder.h"

namespace fwtest {

struct WaveSpec {
    uint32_t rate = 22050;
    uint16_t bits = 16, channels = 2;
    uint16_t tag = 1;
    std::vector<uint8_t> pcm;
    // Damage: the data chunk's length field (default: pcm.size()), and
    // leaving the data chunk out.
    int64_t data_length = -1;
    bool no_data = false;
    std::vector<uint8_t> chunk_before_data;  // a whole extra chunk
};

inline void push_le(std::vector<uint8_t>& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> wave_bytes(const WaveSpec& w) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                              'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    push_le(b, w.tag, 2);
    push_le(b, w.channels, 2);
    push_le(b, w.rate, 4);
    push_le(b, uint64_t{w.rate} * w.channels * w.bits / 8, 4);
    push_le(b, w.channels * w.bits / 8, 2);
    push_le(b, w.bits, 2);
    b.insert(b.end(), w.chunk_before_data.begin(), w.chunk_before_data.end());
    if (!w.no_data) {
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        push_le(b, w.data_length >= 0 ? static_cast<uint64_t>(w.data_length) : w.pcm.size(), 4);
        b.insert(b.end(), w.pcm.begin(), w.pcm.end());
        if (w.pcm.size() & 1) b.push_back(0);
    }
    const uint64_t riff = b.size() - 8;
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return b;
}

inline WaveSpec pcm_wave(uint32_t rate, uint16_t bits, uint16_t channels, std::vector<uint8_t> pcm) {
    WaveSpec w;
    w.rate = rate;
    w.bits = bits;
    w.channels = channels;
    w.pcm = std::move(pcm);
    return w;
}

inline void write_text(const std::string& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_wave(const std::string& path, const WaveSpec& w) { write_file(path, wave_bytes(w)); }

// Pseudo-random 16-bit stereo or mono PCM (little-endian) of `frames` frames.
inline std::vector<uint8_t> noise_pcm16(uint32_t frames, uint32_t channels, uint32_t seed) {
    std::vector<uint8_t> b;
    uint32_t x = seed * 2654435761u + 1;
    for (uint64_t i = 0; i < uint64_t{frames} * channels; ++i) {
        x = x * 1664525u + 1013904223u;
        push_le(b, (x >> 16) & 0xFFFF, 2);
    }
    return b;
}

// The sample frame index i as a 16-bit value on every channel: a ramp that
// shows which input frame an output frame came from.
inline std::vector<uint8_t> ramp_pcm16(uint32_t frames, uint32_t channels) {
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) push_le(b, static_cast<uint16_t>(i - 16384), 2);
    return b;
}

struct SoundCloser {
    void operator()(SoundSource* s) const { SFileClose(s); }
};
using SoundPtr = std::unique_ptr<SoundSource, SoundCloser>;

// Everything the source delivers, read `chunk` bytes at a time.
inline std::vector<uint8_t> read_all(SoundSource* s, uint32_t chunk = 4096) {
    std::vector<uint8_t> out, buf(chunk);
    for (;;) {
        const uint32_t got = SFileGet(s, buf.data(), chunk);
        out.insert(out.end(), buf.begin(), buf.begin() + got);
        if (got == 0) break;
    }
    return out;
}

// Messages a source reported, for the tests that check them.
inline std::vector<std::pair<std::string, uint32_t>>& sound_messages() {
    static std::vector<std::pair<std::string, uint32_t>> messages;
    return messages;
}
inline uint8_t record_sound_message(const char* text, uint32_t kind) {
    if (kind != MESSAGE_PROGRESS && kind != MESSAGE_PROGRESS_FIRST) sound_messages().emplace_back(text, kind);
    return 0;
}

}  // namespace fwtest
