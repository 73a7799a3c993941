// Audio compressor: the coding choice at open, sample fetching with leading
// silence, wanted length, looping and repeating, and one chunk per put.
#include "kvtutil/audio/audio_compressor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/audio/encoder.h"
#include "kvtutil/audio/delta_coding.h"
#include "kvtutil/util/util_array.h"

namespace fw {
namespace {

// Bytes of ms milliseconds, rounded up to whole sample frames.
uint64_t bytes_of_ms(const SoundFeed& f, uint32_t ms) {
    // Truncates to whole bytes, then rounds up to a sample frame: at 11025 Hz 16-bit stereo
    // (4-byte frames, 44100 bytes/s), 13 ms gives 573 bytes, rounded up to 576.
    const uint32_t per_second = f.frame_bytes() * f.rate();
    const uint64_t bytes = uint64_t{per_second} * ms / 1000;
    const uint32_t fb = f.frame_bytes();
    return (bytes + fb - 1) / fb * fb;
}

// Only the low byte is used: 0 for signed 16-bit and 0x80 for unsigned 8-bit, so the bytes that
// fetch skips over stay silent.
void prefill(uint8_t* buffer, uint32_t bytes, uint32_t pattern) {
    std::memset(buffer, pattern & 0xFF, bytes);
}

// Reads from the feed until `want` bytes or its end, within the length left.
uint32_t read_feed(CSFileRecord& c, uint8_t* dest, uint32_t want) {
    // The clamp keeps reads within the wanted length; the feed may deliver in pieces, so it is
    // read until it returns 0.
    want = static_cast<uint32_t>(std::min<uint64_t>(want, c.length_left));
    uint32_t got = 0;
    while (got < want) {
        const uint32_t n = c.source->get(dest + got, want - got);
        if (n == 0) break;
        got += n;
    }
    c.length_left -= got;
    return got;
}

// Fills buffer (pre-filled with the fill pattern) with up to want bytes.
uint32_t fetch(CSFileRecord& c, uint8_t* buffer, uint32_t want) {
    const uint32_t fb = c.source->frame_bytes();
    uint32_t got = 0;
    for (;;) {
        // Silence is delivered by skipping pre-filled bytes and counts against the wanted length.
        // Example: want 1000, 200 silence bytes, length 1500, a 300-byte feed, no loop: 200
        // skipped, 300 read, 500 padded, leaving 500 of the length.
        const auto silence =
            static_cast<uint32_t>(std::min<uint64_t>({c.silence_left, want - got, c.length_left}));
        got += silence;
        c.silence_left -= silence;
        c.length_left -= silence;
        got += read_feed(c, buffer + got, want - got);
        if (got < want && c.length_left != 0) {
            // The feed ended early: loop it, or pad the wanted length with silence.
            bool refilled = false;
            // One read follows the reset; if it is still short, the continue below reads again, so
            // a short feed repeats until the buffer or the length is full.
            if (c.loop) {
                c.source->reset();
                const uint32_t n = read_feed(c, buffer + got, want - got);
                got += n;
                refilled = n != 0;
            }
            if (!refilled) {
                const auto pad = static_cast<uint32_t>(std::min<uint64_t>(c.length_left, want - got));
                got += pad;
                c.length_left -= pad;
            }
            if (got < want && c.length_left != 0) continue;
        }
        // Restarts only when repeat is set and the wanted length ran out with room still left in
        // the buffer.
        if (c.length_left != 0 || got >= want || !c.repeat || c.length_total == 0) return got;
        // The wanted length is used up: start again with the silence.
        c.source->reset();
        c.silence_left = c.silence_total;
        c.length_left = c.length_total;
        // The room left is cut to whole frames and to at most one full length; no whole frame of
        // room ends the fetch.
        want =
            got + static_cast<uint32_t>(std::min<uint64_t>(uint64_t{(want - got) / fb} * fb, c.length_total));
        if (want == got) return got;
    }
}

// The two placeholder words, chunk size and decoded bytes, are patched by compressor_put. Each
// block takes a full input area, so the chunk may decode past `bytes` by part of a block.
void put_transform(CSFileRecord& c, uint32_t bytes) {
    KVTFilePut32(c.output, 0);
    KVTFilePut32(c.output, 0);
    uint32_t wanted = bytes;
    for (;;) {
        const std::span<uint8_t> area = audio_encoder_input_area(*c.transform);
        const auto room = static_cast<uint32_t>(area.size());
        prefill(area.data(), room, c.fill_pattern);
        const uint32_t supplied = fetch(c, area.data(), room);
        const AudioEncodedBlock block = audio_encode_block(*c.transform, c.quality, supplied);
        KVTFilePut(c.output, block.coded.data(), static_cast<uint32_t>(block.coded.size()));
        const uint32_t decoded = block.decoded_bytes;
        c.chunk_decoded += decoded;
        c.total_decoded += decoded;
        if (decoded == 0 || decoded >= wanted) return;
        wanted -= decoded;
    }
}

// Delta or uncompressed chunk; false when nothing was fetched.
bool put_samples(CSFileRecord& c, uint32_t bytes, uint64_t start) {
    UtilArray<uint8_t> buffer;
    if (!buffer.allocate(bytes)) return false;
    prefill(buffer.data(), bytes, c.fill_pattern);
    const uint32_t got = fetch(c, buffer.data(), bytes);
    if (got == 0) return false;
    KVTFilePut32(c.output, 0);
    if (c.uncompressed) {
        KVTFilePut(c.output, buffer.data(), got);
    } else {
        KVTFilePut32(c.output, got);
        const DeltaFormat format{c.source->bits() == 16, c.source->channels() == 2};
        if (delta_encode(c.output, {buffer.data(), got}, format, {c.delta_mask, c.error_limit}, c.huffman) ==
            0) {
            KVTFileSetPos(c.output, start);  // nothing could be coded: no chunk
            return false;
        }
    }
    c.chunk_decoded = got;
    c.total_decoded += got;
    return true;
}

}  // namespace

CSFileRecord* compressor_open(std::unique_ptr<SoundFeed> feed, const CompressorSettings& s) {
    // A zero rate or frame size is refused because later steps divide by the frame size.
    if (!feed || feed->rate() == 0 || feed->frame_bytes() == 0) return nullptr;
    auto* c = new (std::nothrow) CSFileRecord;
    if (!c) return nullptr;
    const bool wide = feed->bits() == 16;
    c->uncompressed = s.uncompressed ? 1 : 0;
    c->quality = s.level % 100;
    // The transform is used only for 16-bit feeds of at least 16000 Hz; levels 100 to 199 pick the
    // DCT variant.
    if (s.level >= 100 && wide && feed->rate() >= 16000 && !s.uncompressed) {
        c->transform = audio_encoder_open(feed->rate(), feed->channels(), s.level < 200);
    }
    // Also reached when the transform was not chosen or failed to open, so level 104 on an 8-bit
    // feed codes deltas at quality 4; any Huffman coder failing to open closes the record.
    if (!c->transform && !s.uncompressed) {
        for (HuffCoder*& h : c->huffman) h = HuffOpen(1);
        if (std::find(c->huffman.begin(), c->huffman.end(), nullptr) != c->huffman.end()) {
            compressor_close(c);
            return nullptr;
        }
    }
    c->fill_pattern = wide ? 0 : 0x80808080u;
    c->silence_total = c->silence_left = bytes_of_ms(*feed, s.silence_ms);
    const uint32_t fb = feed->frame_bytes();
    // The silence counts against the wanted length as it is delivered, so
    // "the whole feed" is the silence and then all of the feed.
    const uint64_t length = s.length_ms == 0 || s.uncompressed
                                ? c->silence_total + feed->bytes_left() / fb * fb
                                : bytes_of_ms(*feed, s.length_ms);
    // Uncompressed output ignores length_ms. Example: 100 ms of silence at 44100 Hz 16-bit stereo
    // (17640 bytes) before a 1000002-byte feed gives 17640 + 1000000 = 1017640.
    c->length_total = c->length_left = length;
    const DeltaParams p = delta_params(c->quality, wide);
    c->delta_mask = p.mask;
    c->error_limit = p.error_limit;
    c->loop = s.loop;
    c->repeat = s.repeat;
    c->source = std::move(feed);
    return c;
}

void compressor_set_output(CSFileRecord& c, KVTFile* output) {
    c.output = output;
    for (HuffCoder* h : c.huffman) HuffSetOutput(h, output);
}

// Stats are cleared so a put that writes nothing reports a zero chunk; the request is cut to the
// length left only without repeat, since repeat can restart it.
void compressor_put(CSFileRecord& c, uint32_t bytes) {
    c.chunk_decoded = 0;
    c.chunk_size = 0;
    const uint32_t fb = c.source->frame_bytes();
    bytes = bytes / fb * fb;
    if (!c.repeat) bytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, c.length_left));
    if (bytes == 0 || !c.output) return;
    const uint64_t start = KVTFileGetPos(c.output);
    if (c.transform) {
        put_transform(c, bytes);
    } else if (!put_samples(c, bytes, start)) {
        return;
    }
    // Flushes pending bits, then pads with zero bytes to a multiple of 4 counted from the chunk
    // start.
    KVTFileByteAlign(c.output);
    while ((KVTFileGetPos(c.output) - start) % 4) KVTFilePut8(c.output, 0);
    const uint64_t end = KVTFileGetPos(c.output);
    c.chunk_size = static_cast<uint32_t>(end - start);
    // Patches the size word, and for transform chunks the decoded-bytes word; delta chunks already
    // wrote their byte count.
    KVTFileSetPos(c.output, start);
    KVTFilePut32(c.output, c.chunk_size);
    if (c.transform) KVTFilePut32(c.output, c.chunk_decoded);
    KVTFileSetPos(c.output, end);
    c.total_chunk_bytes += c.chunk_size;
}

// Deleting the record releases the feed and the transform through their owning pointers.
void compressor_close(CSFileRecord* c) {
    if (!c) return;
    for (HuffCoder* h : c->huffman) HuffClose(h);
    delete c;
}

}  // namespace fw
