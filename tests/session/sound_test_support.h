// Sound helpers for the session and mixer tests: a generated test signal fed
// through fill callbacks, a file's sound tracks decoded frame by frame through
// the reader, the frame packets' audio chunks taken apart by layout alone, and
// a signal-to-noise measure.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "kvt_reader.h"
#include "tests/session/orvo_read_back.h"

namespace fwtest {

// A chord of three partials with a slow sweep, the same on every channel but
// for a small phase shift, at about -12 dB of full scale. Deterministic:
// sample i of channel c depends only on (rate, i, c).
inline int16_t chord_sample(uint32_t rate, uint64_t i, uint32_t c) {
    const double t = static_cast<double>(i) / rate;
    const double sweep = 440.0 + 60.0 * t;
    const double two_pi = 2 * std::numbers::pi;
    const double v = 0.5 * std::sin(two_pi * sweep * t + c) + 0.3 * std::sin(two_pi * 660.0 * t) +
                     0.2 * std::sin(two_pi * 1320.0 * t + 0.5 * c);
    return static_cast<int16_t>(std::lround(8000.0 * v));
}

// State of a generated source for one track. limit_bytes caps what the source
// delivers in total (then it returns 0).
struct ChordSource {
    uint32_t rate = 22050;
    uint32_t channels = 1;
    uint64_t frames_delivered = 0;  // sample frames handed out so far
    uint64_t limit_bytes = UINT64_MAX;
    uint32_t calls = 0;

    uint32_t fill(void* buffer, uint32_t bytes) {
        ++calls;
        const uint32_t frame_bytes = 2 * channels;
        uint64_t can = limit_bytes - frames_delivered * frame_bytes;
        if (can > bytes) can = bytes;
        const auto frames = static_cast<uint32_t>(can / frame_bytes);
        auto* out = static_cast<int16_t*>(buffer);
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                out[f * channels + c] = chord_sample(rate, frames_delivered + f, c);
        frames_delivered += frames;
        return frames * frame_bytes;
    }
};

// The expected decoded signal: `bytes` bytes of the chord (16-bit samples).
inline std::vector<int16_t> chord_signal(uint32_t rate, uint32_t channels, uint64_t bytes) {
    std::vector<int16_t> v(bytes / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = chord_sample(rate, i / channels, i % channels);
    return v;
}

// Signal-to-noise ratio in dB of `got` against `want` over their common
// first `count` samples, skipping `skip` samples at the start.
inline double snr_db(const std::vector<int16_t>& want, const std::vector<int16_t>& got, size_t skip = 0) {
    const size_t n = std::min(want.size(), got.size());
    double signal = 0, noise = 0;
    for (size_t i = skip; i < n; ++i) {
        signal += static_cast<double>(want[i]) * want[i];
        const double e = static_cast<double>(want[i]) - got[i];
        noise += e * e;
    }
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// One track of a file decoded through the reader: the bytes of every frame
// and everything concatenated.
struct DecodedTrack {
    bool opened = false;
    uint32_t rate = 0, bits = 0, channels = 0, buffer_size = 0;
    std::vector<uint32_t> per_frame;  // bytes delivered by each frame's packet
    std::vector<uint8_t> bytes;

    std::vector<int16_t> samples16() const {
        std::vector<int16_t> v(bytes.size() / 2);
        if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 2);
        return v;
    }
};

inline DecodedTrack decode_track(const std::string& path, uint32_t index) {
    DecodedTrack d;
    OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8004000);
    if (!r) return d;
    OrvoReaderSetVideo(r, 0);
    OrvoAudioTrack* t = OrvoAudioTrackOpen(r, index);
    if (t) {
        d.opened = true;
        d.rate = t->sample_rate;
        d.bits = t->bits;
        d.channels = t->channels;
        d.buffer_size = t->buffer_size;
        std::vector<uint8_t> frame(t->buffer_size + 16);
        for (uint32_t f = 0; f < r->frames; ++f) {
            const uint32_t n = OrvoAudioTrackDecode(t, frame.data());
            d.per_frame.push_back(n);
            d.bytes.insert(d.bytes.end(), frame.begin(), frame.begin() + n);
            OrvoReaderStep(r);
        }
        OrvoAudioTrackClose(t);
    }
    OrvoReaderClose(r);
    return d;
}

// The audio chunks of every frame packet, by layout alone: per frame, per
// track, the chunk's bytes including its length field; `video` holds what
// follows the chunks.
struct PacketChunks {
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> video;
    bool framing_ok = false;  // every length fits its packet and is a multiple of 4
    bool key = false;
};

inline std::vector<PacketChunks> packet_chunks(const OrvoReadBack& f) {
    std::vector<PacketChunks> out;
    for (uint32_t k = 0; k < f.frames && k + 1 < f.index.size(); ++k) {
        PacketChunks p;
        p.key = f.index[k] & 1u;
        const size_t start = f.index[k] & ~1u, end = f.index[k + 1] & ~1u;
        if (end < start || end > f.bytes.size()) {
            out.push_back(p);
            continue;
        }
        size_t pos = start;
        bool ok = true;
        for (uint32_t t = 0; t < f.tracks && ok; ++t) {
            const uint32_t length = le32(f.bytes, pos);
            ok = pos + 4 <= end && length % 4 == 0 && length <= end - pos - 4;
            if (ok) {
                p.chunks.emplace_back(f.bytes.begin() + pos, f.bytes.begin() + pos + 4 + length);
                pos += 4 + size_t{length};
            }
        }
        if (ok) p.video.assign(f.bytes.begin() + pos, f.bytes.begin() + end);
        p.framing_ok = ok;
        out.push_back(p);
    }
    return out;
}

// The decoded byte count of a chunk (0 for an empty one).
inline uint32_t chunk_decoded(const std::vector<uint8_t>& chunk) {
    return chunk.size() >= 8 ? le32(chunk, 4) : 0;
}

}  // namespace fwtest
