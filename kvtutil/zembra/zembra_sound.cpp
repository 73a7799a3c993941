// Sound of the current frame: uncompressed PCM, delta-coded chunks and
// transform-coded blocks.
#include <algorithm>
#include <cstring>

#include "common/audio/decoder.h"
#include "kvtutil/zembra/sound_decode.h"
#include "kvtutil/zembra/zembra_record.h"

using namespace fw;
using namespace fw::zembra;

namespace {

// One frame's sound is a fraction of a second; a chunk claiming more than this
// is damaged, and no caller should size a buffer by it.
constexpr uint32_t kMaxFrameSound = 1u << 24;

// Counts of a compressed chunk meaning "nothing to decode".
constexpr uint32_t kNoSamples = 0xFFFFFFFFu;

struct Chunk {
    uint32_t track = kNone;
    uint32_t word = 0;                 // the track word
    std::span<const uint8_t> payload;  // after the chunk length
};

Chunk find_chunk(ZembRecord& r, uint32_t mask) {
    Chunk c;
    if (r.pub.read_error) return c;
    const uint32_t bits = mask >> ZEMB_TRACK_SHIFT & 0x7F;
    if (!bits) return c;
    const auto t = static_cast<uint32_t>(__builtin_ctz(bits));
    const uint32_t at = r.frame.sound[t];
    if (at == kNone) return c;
    const uint32_t length = get_u32(r.frame.data.data() + at);  // checked at preparation
    c.track = t;
    c.word = r.pub.tracks[t];
    c.payload = r.frame.data.subspan(at + 4, length - 4);
    return c;
}

bool is_transform(uint32_t word) { return word & ZEMB_TRACK_TRANSFORM; }

// The track's transform decoder, opened on first use.
OrvoAudioDecoder* track_decoder(ZembRecord& r, const Chunk& c) {
    OrvoAudioDecoder*& d = r.decoders[c.track];
    if (!d) {
        const uint32_t rate = c.word & ZEMB_TRACK_RATE_MASK;
        d = audio_decoder_open(rate, c.word & ZEMB_TRACK_STEREO ? 2 : 1, c.word & ZEMB_TRACK_DCT ? 1 : 0);
    }
    return d;
}

// Bytes the chunk decodes to; the transform codec delivers whole blocks.
uint32_t decoded_size(ZembRecord& r, const Chunk& c) {
    if (c.track == kNone) return 0;
    if (!(c.word & ZEMB_TRACK_COMPRESSED)) return static_cast<uint32_t>(c.payload.size());
    if (c.payload.size() < 4) return 0;
    const uint32_t unpacked = get_u32(c.payload.data());
    if (unpacked == 0 || unpacked == kNoSamples || unpacked > kMaxFrameSound) return 0;
    if (!is_transform(c.word)) return unpacked;
    OrvoAudioDecoder* d = track_decoder(r, c);
    if (!d) return 0;
    const uint32_t per_block = d->block_bytes - d->overlap_bytes;
    return per_block ? (unpacked + per_block - 1) / per_block * per_block : 0;
}

uint32_t decode_transform(ZembRecord& r, const Chunk& c, uint32_t unpacked, uint8_t* dest, uint32_t room) {
    OrvoAudioDecoder* d = track_decoder(r, c);
    if (!d) return 0;
    auto input = c.payload.subspan(4);
    uint32_t written = 0;
    while (written < unpacked) {
        AudioDecodeResult block;
        if (!audio_decode_block(*d, input, block) || block.bytes_used == 0) break;
        if (block.byte_count > room - written) break;
        std::memcpy(dest + written, block.samples, block.byte_count);
        written += block.byte_count;
        input = input.subspan(block.bytes_used);
    }
    return written;
}

}  // namespace

FW_API uint32_t ZembTrackSoundSize(ZembMovie* movie, uint32_t mask) FW_NOEXCEPT {
    if (!movie) return 0;
    ZembRecord& r = *record_of(movie);
    return decoded_size(r, find_chunk(r, mask));
}

FW_API uint32_t ZembTrackSound(ZembMovie* movie, void* destination, uint32_t mask) FW_NOEXCEPT {
    if (!movie || !destination) return 0;
    ZembRecord& r = *record_of(movie);
    const Chunk c = find_chunk(r, mask);
    if (c.track == kNone) return 0;
    auto* dest = static_cast<uint8_t*>(destination);
    if (!(c.word & ZEMB_TRACK_COMPRESSED)) {
        std::memcpy(dest, c.payload.data(), c.payload.size());
        return static_cast<uint32_t>(c.payload.size());
    }
    if (c.payload.size() < 4) return 0;
    const uint32_t unpacked = get_u32(c.payload.data());
    if (unpacked == 0 || unpacked == kNoSamples) return unpacked;
    const uint32_t room = decoded_size(r, c);
    if (room == 0) return 0;
    if (is_transform(c.word)) return decode_transform(r, c, unpacked, dest, room);
    return decode_delta_sound(c.payload.subspan(4), unpacked, dest);
}
