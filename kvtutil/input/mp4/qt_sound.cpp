// The QuickTime sound reader: one sound track of a movie as PCM, uncompressed
// kinds converted, AAC, MP3 and MP2 decoded through their adapters.
#include <cstring>
#include <new>

#include "../sound/packet_sound.h"
#include "kvt_quicktime.h"
#include "mp4_pictures.h"

// Holds the sound source that QTSFileGet, QTSFileGoto and QTSFileClose reach through
// reader->state.
struct QTSFileState {
    std::unique_ptr<fw::sound::PacketSound> sound;
};

namespace {

using namespace fw::mp4;
using fw::sound::CodedPcmLayout;
using fw::sound::PacketList;

constexpr uint32_t kBufferBytes = 65536;
// Packets decoded before the one wanted after a jump: AAC overlaps one packet
// with the next; MP3 frames may take bits from several frames before.
constexpr uint32_t kAacPreroll = 2, kMpegPreroll = 10;

// AAC is an 'mp4a' track whose object type is one of the four listed values; other 'mp4a' object
// types are left to is_mpeg_audio.
bool is_aac(const Track& t) {
    return t.format == box_type("mp4a") &&
           (t.object_type == 0x40 || t.object_type == 0x66 || t.object_type == 0x67 || t.object_type == 0x68);
}

bool is_mpeg_audio(const Track& t) {
    if (t.format == box_type(".mp3") || t.format == 0x6D730055) return true;  // ".mp3", "ms\0U"
    return t.format == box_type("mp4a") && (t.object_type == 0x69 || t.object_type == 0x6B);
}

// Starts from CodedPcmLayout's own defaults and changes only what each format states; for 'lpcm'
// the flag bits pick float (1), big-endian (2) and signed (4), so flags 2 at 16 bits gives
// big-endian signed samples while flags 0 at 8 bits stays unsigned.
CodedPcmLayout pcm_layout(const Track& t) {
    CodedPcmLayout l;
    l.bits = t.bits, l.channels = t.channels;
    switch (t.format) {
        case box_type("raw "):
            l.is_signed = false;
            break;
        case box_type("twos"):
        case box_type("in24"):
        case box_type("in32"):
            l.big_endian = true;
            break;
        case box_type("fl32"):
        case box_type("fl64"):
            l.big_endian = true, l.is_float = true;
            break;
        case box_type("lpcm"):
            l.is_float = t.pcm_flags & 1, l.big_endian = t.pcm_flags & 2;
            l.is_signed = (t.pcm_flags & 4) || l.is_float || l.bits > 8;
            break;
        default:
            break;  // sowt: little-endian signed
    }
    return l;
}

// The presented part from the edit list: its first edit that shows media.
void presented_part(const Track& t, uint32_t movie_timescale, PacketList& list) {
    // Edits with a negative media time are empty and skipped; with no showing edit, skip and
    // length keep the values PacketList starts with.
    for (const Edit& e : t.edits) {
        if (e.media_time < 0) continue;
        list.skip = static_cast<uint64_t>(e.media_time);
        // The 128-bit product keeps duration times timescale from overflowing; an edit of 600 in a
        // movie timescale of 600 on a 44100 track gives a length of 44100.
        if (e.duration && movie_timescale)
            list.length = static_cast<uint64_t>(static_cast<unsigned __int128>(e.duration) * t.timescale /
                                                movie_timescale);
        return;
    }
}

// Each packet keeps its file offset, size and decode time, and end_time is the last sample's
// decode time plus its duration; the file moves into whichever source matches, and when no kind
// matches null is returned.
std::unique_ptr<fw::sound::PacketSound> open_track(fw::input::FilePtr file, const Track& t,
                                                   uint32_t movie_timescale) {
    PacketList list;
    list.timescale = t.timescale;
    for (const Sample& s : t.samples) list.packets.push_back({s.offset, s.size, s.dts});
    if (!t.samples.empty()) list.end_time = t.samples.back().dts + t.samples.back().duration;
    presented_part(t, movie_timescale, list);
    if (is_pcm(t))
        return fw::sound::PacketSound::pcm(std::move(file), std::move(list), pcm_layout(t), t.rate);
    // Coded kinds decode a few packets before a seek target so the first wanted packet comes out
    // complete.
    if (is_aac(t))
        return fw::sound::PacketSound::coded(std::move(file), std::move(list),
                                             fw::sound::make_aac_decoder(t.config), kAacPreroll);
    if (is_mpeg_audio(t))
        return fw::sound::PacketSound::coded(std::move(file), std::move(list),
                                             fw::sound::make_mpeg_audio_decoder(), kMpegPreroll);
    return nullptr;
}

QTSFileReader* open_reader(const char* name, uint32_t track) {
    fw::input::FilePtr file(KVTFileOpen(kBufferBytes, name, KVTFILE_READ));
    if (!file) return nullptr;
    fw::avi::FileBytes bytes(file.get());
    Movie movie;
    if (!parse_movie(bytes, movie)) return nullptr;
    const Track* sound = nullptr;
    const Track* video = nullptr;
    uint32_t seen = 0;
    for (const Track& t : movie.tracks) {
        // Sound tracks are counted in file order, so a track of 0 or 1 both choose the first one.
        if (t.handler == box_type("soun") && ++seen == std::max<uint32_t>(track, 1)) sound = &t;
        // The first video track with samples is used only for its frame rate.
        if (t.handler == box_type("vide") && !video && !t.samples.empty()) video = &t;
    }
    if (!sound) return nullptr;
    auto state = std::make_unique<QTSFileState>();
    state->sound = open_track(std::move(file), *sound, movie.timescale);
    if (!state->sound) return nullptr;
    auto reader = std::make_unique<QTSFileReader>();
    std::memset(reader.get(), 0, sizeof(QTSFileReader));
    const auto& s = *state->sound;
    reader->rate = s.rate(), reader->bits = s.bits(), reader->channels = s.channels();
    // Total length in bytes: sound frames times bytes per frame.
    reader->bytes = s.frames() * s.frame_bytes();
    Timeline timeline;
    // Without a usable video track the frame rate stays 0 from the memset.
    if (video && make_timeline(*video, movie.timescale, timeline))
        reader->frame_rate_num = timeline.rate_num, reader->frame_rate_den = timeline.rate_den;
    reader->state = state.release();
    return reader.release();
}

}  // namespace

QTSFileReader* QTSFileOpen(const char* name, uint32_t track) FW_NOEXCEPT {
    if (!name) return nullptr;
    try {
        return open_reader(name, track);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Returns the bytes read; when none come back, up to 16 bytes of silence are written and counted
// instead, 0x80 for 8-bit samples and 0 otherwise, so a valid reader and buffer with a nonzero
// count never get 0.
uint32_t QTSFileGet(QTSFileReader* r, void* buffer, uint32_t byte_count) FW_NOEXCEPT {
    if (!r || !r->state || !buffer) return 0;
    auto& s = *r->state->sound;
    size_t got = 0;
    try {
        got = s.read(static_cast<uint8_t*>(buffer), byte_count);
    } catch (const std::bad_alloc&) {
        got = 0;
    }
    // position and errors are refreshed after every read, position in bytes.
    r->position = s.position() * s.frame_bytes();
    r->errors = s.errors();
    if (got > 0) return static_cast<uint32_t>(got);
    std::memset(buffer, s.bits() == 8 ? 0x80 : 0, std::min<uint32_t>(byte_count, 16));
    return std::min<uint32_t>(byte_count, 16);
}

void QTSFileGoto(QTSFileReader* r, uint32_t milliseconds) FW_NOEXCEPT {
    if (!r || !r->state) return;
    auto& s = *r->state->sound;
    // Milliseconds become sound frames: 1500 ms at 44100 Hz gives 66150.
    s.seek(uint64_t{milliseconds} * s.rate() / 1000);
    r->position = s.position() * s.frame_bytes();
}

// Deleting the state also destroys the sound source it holds.
void QTSFileClose(QTSFileReader* r) FW_NOEXCEPT {
    if (!r) return;
    delete r->state;
    delete r;
}
