// orvoconv: a sound track of an Orvo movie to a PCM WAVE file.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "convert.h"
#include "handles.h"
#include "kvt_reader.h"
#include "kvt_sound.h"

namespace fw::orvoconv {
namespace {

using tools::OutputFile;

constexpr size_t kWavHeaderBytes = 44;
using WavHeader = std::array<uint8_t, kWavHeaderBytes>;

void put_le(WavHeader& h, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A 44-byte PCM WAVE header; the two sizes are patched once the data is out.
WavHeader wav_header(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t data_bytes) {
    WavHeader h{};
    const uint32_t block = channels * bits / 8;
    std::memcpy(h.data(), "RIFF", 4);
    put_le(h, 4, 36 + data_bytes + (data_bytes & 1), 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put_le(h, 16, 16, 4);
    put_le(h, 20, 1, 2);  // PCM
    put_le(h, 22, channels, 2);
    put_le(h, 24, rate, 4);
    put_le(h, 28, rate * block, 4);
    put_le(h, 32, block, 2);
    put_le(h, 34, bits, 2);
    std::memcpy(h.data() + 36, "data", 4);
    put_le(h, 40, data_bytes, 4);
    return h;
}

// A WAVE file written into a pipe or device can't be given its sizes at the
// end; it carries the largest ones, which readers of streams take as "up to
// the end of the data".
constexpr uint32_t kStreamedDataBytes = 0xFFFFFFFFu - 36 - 1;

// Why track `number` (1-based) can't be had: missing, or of an unknown kind.
std::string no_track_text(OrvoReader* r, uint32_t number) {
    const uint32_t tracks = OrvoReaderTrackCount(r);
    if (number > tracks) {
        return "The movie has no sound track " + std::to_string(number) +
               (tracks == 0 ? " (it has none)." : " (it has " + std::to_string(tracks) + ").");
    }
    return "Sound track " + std::to_string(number) +
           " can't be decoded: its header names no known sound codec.";
}

}  // namespace

// Decodes sound track `number` (1-based) of every frame into a WAVE file.
int convert_orvo_track(const Options& o) {
    const std::string& in = o.in;
    const std::string& out_name = o.out;
    const uint32_t number = o.track;
    const tools::ReaderHandle reader(OrvoReaderOpen(in.c_str(), 0x8004000));
    OrvoReader* r = reader.get();
    if (!r) return fail(reader_failure(in), in);
    OrvoReaderSetVideo(r, 0);
    const tools::AudioTrackHandle track_handle(number >= 1 ? OrvoAudioTrackOpen(r, number - 1) : nullptr);
    OrvoAudioTrack* track = track_handle.get();
    if (!track || track->buffer_size == 0 || track->sample_rate == 0) {
        const std::string why = track ? "Sound track " + std::to_string(number) +
                                            " is damaged: its header gives no packet size or sample rate."
                                      : no_track_text(r, number);
        return fail(why, in);
    }
    OutputFile out;
    const std::string refused = open_output(out, o, OutputUse::kStream);
    if (!refused.empty()) return fail(refused);
    const uint32_t rate = track->sample_rate, channels = track->channels, bits = track->bits;
    const WavHeader header = wav_header(rate, channels, bits, out.seekable() ? 0 : kStreamedDataBytes);
    bool ok = out.write(header.data(), header.size());
    // The buffer size comes from the file's track table: it is allocated
    // untouched, so only what the packets really decode takes memory.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t{track->buffer_size} + 16]);
    if (!buffer) return fail("Out of memory.", in);
    uint64_t data = 0;
    for (uint32_t f = 1; ok && f <= r->frames; ++f) {
        const uint32_t n = OrvoAudioTrackDecode(track, buffer.get());
        ok = out.write(buffer.get(), n);
        data += n;
        OrvoReaderStep(r);
    }
    const bool read_error = r->read_error != 0;
    if (!ok) return fail(out.error());
    if (read_error) return fail("Error reading the input file; " + out_name + " was not written.", in);
    // RIFF sizes are 32-bit: longer sound cannot be stored.
    if (data > 0xFFFFFFFFull - 36 - 1) return fail("The sound is too long for a WAVE file (over 4 GiB).", in);
    if (data & 1) ok = out.write("", 1);  // chunks are padded to even sizes
    if (ok && out.seekable()) {
        const WavHeader sized = wav_header(rate, channels, bits, static_cast<uint32_t>(data));
        ok = out.write_at(0, sized.data(), sized.size());
    }
    if (!ok) return fail(out.error());
    if (const std::string why = out.commit(); !why.empty()) return fail(why);
    return kExitOk;
}

}  // namespace fw::orvoconv

namespace fw::orvoconv {
namespace {

std::string g_sound_error;

uint8_t keep_sound_error(const char* text, uint32_t kind) {
    if (kind == MESSAGE_ERROR && text) g_sound_error = text;
    return 0;
}

bool starts_like_orvo(const std::string& name) {
    char magic[3] = {};
    FILE* f = std::fopen(name.c_str(), "rb");
    const bool orvo = f && std::fread(magic, 1, 3, f) == 3 && std::memcmp(magic, "ORV", 3) == 0;
    if (f) std::fclose(f);
    return orvo;
}

}  // namespace

int convert_sound(const Options& o) {
    if (!o.sound.any && starts_like_orvo(o.in)) return convert_orvo_track(o);
    return convert_sound_source(o);
}

// Any input a sound source reads, converted as the sound switches say.
int convert_sound_source(const Options& o) {
    const SoundSwitches& w = o.sound;
    g_sound_error.clear();
    const uint32_t track = w.raw_format ? 0 : sound_track_index(o.in, o.track, o.track_given);
    std::unique_ptr<SoundSource, void (*)(SoundSource*)> s(
        SFileOpen(o.in.c_str(), w.rate, w.bits, w.channels, w.start_ms, w.end_ms, track, w.raw_format,
                  static_cast<uint32_t>(w.skip), static_cast<uint32_t>(w.skip >> 32), keep_sound_error),
        SFileClose);
    if (!s) return fail(g_sound_error.empty() ? "Error opening the audio input file." : g_sound_error);
    if (s->output_bytes > 0xFFFFFFFFull - 36 - 1)
        return fail("The sound is too long for a WAVE file (over 4 GiB).", o.in);
    OutputFile out;
    if (const std::string refused = open_output(out, o, OutputUse::kStream); !refused.empty())
        return fail(refused);
    const uint32_t rate = s->output_rate, channels = s->output_channels, bits = s->output_bits;
    const WavHeader header = wav_header(rate, channels, bits, out.seekable() ? 0 : kStreamedDataBytes);
    bool ok = out.write(header.data(), header.size());
    std::vector<uint8_t> buffer(1 << 16);
    uint64_t data = 0;
    while (ok) {
        const uint32_t n = SFileGet(s.get(), buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (n == 0) break;
        ok = out.write(buffer.data(), n);
        data += n;
    }
    if (!ok) return fail(out.error());
    if (s->read_failed) return fail(g_sound_error + "\n" + o.out + " was not written.", o.in);
    if (data & 1) ok = out.write("", 1);
    if (ok && out.seekable()) {
        const WavHeader sized = wav_header(rate, channels, bits, static_cast<uint32_t>(data));
        ok = out.write_at(0, sized.data(), sized.size());
    }
    if (!ok) return fail(out.error());
    if (const std::string why = out.commit(); !why.empty()) return fail(why);
    return kExitOk;
}

}  // namespace fw::orvoconv
