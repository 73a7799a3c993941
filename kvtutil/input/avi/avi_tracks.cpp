// The streams of an AVI movie as their headers describe them, for programs
// that list a movie's tracks; sound lengths are those the sound reader
// delivers.
#include <cstdio>
#include <cstring>
#include <new>

#include "../source_state.h"
#include "avi_file.h"
#include "avi_sound.h"
#include "kvt_input.h"
#include "video_frames.h"

namespace {

using namespace fw::avi;

constexpr uint32_t kBufferBytes = 65536;
constexpr uint32_t kPcm = 1, kMpegLayer2 = 0x50, kMp3 = 0x55;

// Turns a four-character code into text, first byte first as it lies in the file; bytes outside
// printable ASCII show as '?', so "vids" stays "vids" and a code holding a zero byte shows '?' in
// that place.
void copy_code(char (&out)[5], uint32_t code) {
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(code >> (8 * i));
        out[i] = c >= 32 && c < 127 ? c : '?';
    }
    out[4] = 0;
}

// The video fields stay zero when the strf chunk is no usable bitmap header. decodable is 1 when a
// decoder can be built for the format; the decoder built for that test is discarded.
void describe_video(const AviFile& avi, const Stream& s, KVTAVITrack& t) {
    VideoFormat v;
    if (!parse_video_format(s.format, v)) return;
    t.width = v.width, t.height = v.height, t.bits = v.bits;
    if (v.compression == 0 || v.compression == 1)
        std::snprintf(t.codec, sizeof t.codec, "%s", v.compression ? "RLE8" : "RGB");
    else
        copy_code(t.codec, v.compression);
    // Rate and scale of the stream header come first; otherwise the main header's microseconds per
    // frame, so 40000 gives 1000000 / 40000, 25 frames per second.
    if (s.rate && s.scale) {
        t.rate_num = s.rate, t.rate_den = s.scale;
    } else if (avi.micro_seconds_per_frame) {
        t.rate_num = 1000000, t.rate_den = avi.micro_seconds_per_frame;
    }
    t.frames = static_cast<uint32_t>(std::min<size_t>(s.index.size(), UINT32_MAX));
    t.decodable = make_video_decoder(v) ? 1 : 0;
}

// The header values are set first. When the sound reader opens the stream, they are replaced by
// what it delivers: at most two channels of 8 or 16 bits. number counts sound streams from 1, the
// numbering AviSound::open expects, and open reads the file again by name.
void describe_sound(const char* name, const Stream& s, uint32_t number, KVTAVITrack& t) {
    const std::vector<uint8_t>& f = s.format;
    if (f.size() < 16) return;
    const uint32_t tag = f[0] | f[1] << 8;
    t.channels = f[2] | f[3] << 8;
    t.sample_rate = f[4] | f[5] << 8 | f[6] << 16 | uint32_t{f[7]} << 24;
    t.sample_bits = f[14] | f[15] << 8;
    switch (tag) {
        case kPcm:
            std::snprintf(t.codec, sizeof t.codec, "PCM");
            break;
        case kMp3:
            std::snprintf(t.codec, sizeof t.codec, "MP3");
            break;
        case kMpegLayer2:
            std::snprintf(t.codec, sizeof t.codec, "MP2");
            break;
        default:
            // Any other tag shows as hex: 0x2000 gives "2000".
            std::snprintf(t.codec, sizeof t.codec, "%04X", tag);
            break;
    }
    const auto reader = AviSound::open(name, number);
    if (!reader) return;
    const SoundFormat& d = reader->format();
    t.decodable = 1;
    t.sample_rate = d.rate, t.channels = d.channels, t.sample_bits = d.bits;
    t.sample_frames = reader->sample_frames();
}

uint32_t get_tracks(const char* name, KVTAVITrack* tracks, uint32_t max) {
    fw::input::FilePtr file(KVTFileOpen(kBufferBytes, name, KVTFILE_READ));
    if (!file) return 0;
    FileBytes bytes(file.get());
    AviFile avi;
    if (!parse_avi(bytes, avi)) return 0;
    uint32_t sound_number = 0;
    // At most max entries are filled, but the count returned is every stream in the file, so a
    // caller can tell when more streams exist than fit.
    for (size_t i = 0; i < avi.streams.size() && i < max; ++i) {
        const Stream& s = avi.streams[i];
        KVTAVITrack& t = tracks[i];
        std::memset(&t, 0, sizeof t);
        copy_code(t.type, s.type);
        if (s.type == fourcc("vids")) describe_video(avi, s, t);
        if (s.type == fourcc("auds")) describe_sound(name, s, ++sound_number, t);
    }
    return static_cast<uint32_t>(std::min<size_t>(avi.streams.size(), UINT32_MAX));
}

}  // namespace

uint32_t KVTAVIGetTracks(const char* name, KVTAVITrack* tracks, uint32_t max) {
    // A null tracks array is accepted only with max 0, which still returns the stream count.
    // Running out of memory while parsing gives 0.
    if (!name || (!tracks && max)) return 0;
    try {
        return get_tracks(name, tracks, max);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
