// The structure of a QuickTime/MP4 (ISO base media) file as the frame source
// needs it: each track's handler, time scale, first sample description and
// where each sample lies (from the stsz, stsc and stco/co64 tables, key
// frames from stss).
#pragma once

#include <cstdint>
#include <vector>

#include "../avi/avi_file.h"

namespace fw::mp4 {

struct Track {
    uint32_t handler = 0;  // 'vide', 'soun', ...
    uint32_t timescale = 0;
    uint64_t duration = 0;
    uint32_t format = 0;  // the first sample description's type ('avc1', ...)
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> config;  // the avcC record of an H.264 description
    std::vector<fw::avi::IndexEntry> samples;
};

struct Movie {
    std::vector<Track> tracks;
};

// False when the file holds no movie box.
bool parse_movie(fw::avi::FileBytes& file, Movie& movie);

}  // namespace fw::mp4
