// The structure of a QuickTime/MP4 (ISO base media) file as the readers need
// it: each track's handler, time scale, first sample description, edit list
// and samples with their decode times and composition offsets, gathered from
// the moov sample tables and from movie fragments (moof/traf/trun).
#pragma once

#include <cstdint>
#include <vector>

#include "../avi/avi_file.h"

namespace fw::mp4 {

constexpr uint32_t box_type(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

struct Sample {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t duration = 0;  // media time units
    uint64_t dts = 0;       // decode time
    int64_t cts = 0;        // composition offset: shown at dts + cts
    bool key = true;
    int64_t pts() const { return static_cast<int64_t>(dts) + cts; }
};

// One entry of the edit list: `duration` in movie time units; media_time -1
// is an empty edit.
struct Edit {
    uint64_t duration = 0;
    int64_t media_time = 0;
};

struct Track {
    uint32_t id = 0;
    uint32_t handler = 0;  // 'vide', 'soun', ...
    uint32_t timescale = 0;
    uint64_t duration = 0;  // from mdhd (0 in fragmented files)
    uint32_t format = 0;    // the first sample description's type ('avc1', 'mp4a', ...)
    // Pictures.
    uint32_t width = 0, height = 0, depth = 0;
    // Red, green, blue of each entry of the description's colour table
    // (indexed uncompressed pictures); empty when it carries none.
    std::vector<uint8_t> colours;
    // Sound: as the description gives it; PCM flags for 'lpcm'.
    uint32_t channels = 0, bits = 0, rate = 0;
    uint32_t pcm_flags = 0;  // 1 float, 2 big-endian, 4 signed
    // The codec's configuration: avcC, hvcC, av1C, or the decoder-specific
    // information of an esds; object type from the esds (0x40 AAC, ...).
    std::vector<uint8_t> config;
    uint32_t object_type = 0;
    std::vector<Edit> edits;
    std::vector<Sample> samples;  // decode order
    // Fragment defaults (trex).
    uint32_t default_duration = 0, default_size = 0, default_flags = 0;
};

struct Movie {
    uint32_t timescale = 0;  // of the movie (edit durations)
    std::vector<Track> tracks;
    bool fragmented = false;
};

// False when the file holds no movie box.
bool parse_movie(fw::avi::FileBytes& file, Movie& movie);

// ---- Inside the parser -------------------------------------------------------

struct Box {
    uint32_t type = 0;
    uint64_t start = 0;           // the box header
    uint64_t data = 0, size = 0;  // the payload
    uint64_t end() const { return data + size; }
};

// The box at pos whose size is clamped to end; false when none fits.
bool box_at(fw::avi::FileBytes& f, uint64_t pos, uint64_t end, Box& b);
uint32_t be16(fw::avi::FileBytes& f, uint64_t pos, bool& ok);
uint32_t be32(fw::avi::FileBytes& f, uint64_t pos, bool& ok);
uint64_t be64(fw::avi::FileBytes& f, uint64_t pos, bool& ok);

template <typename Visit>
void children(fw::avi::FileBytes& f, uint64_t pos, uint64_t end, Visit visit) {
    Box b;
    for (; box_at(f, pos, end, b); pos = b.end()) visit(b);
}

// Adds a sample to a track; PCM samples that continue the one before are
// merged into it (PCM tracks can hold one sample per sound frame), empty
// samples are left out. False when the track is full or the sample lies
// outside the file: its table is damaged and is read no further.
bool add_sample(Track& t, const Sample& s, uint64_t file_size);
// Whether a track's samples are uncompressed sound.
bool is_pcm(const Track& t);

void sample_description(fw::avi::FileBytes& f, const Box& stsd, Track& t);
void sample_table(fw::avi::FileBytes& f, const Box& stbl, Track& t);
// Adds the samples of one movie fragment to the movie's tracks.
void movie_fragment(fw::avi::FileBytes& f, const Box& moof, Movie& movie);

}  // namespace fw::mp4
