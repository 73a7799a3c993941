// QuickTime/MP4 movies through our own box reader: the first H.264 video
// track, frames in display order; a sound track is only noted (has sound).
#include <numeric>

#include "indexed_video.h"
#include "mp4/mp4_file.h"
#include "probes.h"

namespace fw::input {

namespace {

constexpr uint32_t kBufferBytes = 65536;
constexpr uint32_t kVide = 0x76696465, kSoun = 0x736F756E;
constexpr uint32_t kAvc1 = 0x61766331, kAvc3 = 0x61766333;

// Frames per second of media time: samples over the track's duration.
void set_rate(FrameSource& fs, const fw::mp4::Track& t) {
    const uint64_t num = uint64_t{t.timescale} * t.samples.size(), den = t.duration;
    if (num == 0 || den == 0) {
        fs.source_num = 15, fs.source_den = 1;
        return;
    }
    const uint64_t g = std::gcd(num, den);
    uint64_t n = num / g, d = den / g;
    while (n > UINT32_MAX || d > UINT32_MAX) n >>= 1, d >>= 1;
    fs.source_num = static_cast<uint32_t>(n ? n : 1);
    fs.source_den = static_cast<uint32_t>(d ? d : 1);
}

}  // namespace

bool probe_quicktime(Probe& p) {
    FilePtr file(KVTFileOpen(kBufferBytes, p.candidate.c_str(), KVTFILE_READ));
    if (!file) return false;
    fw::avi::FileBytes bytes(file.get());
    fw::mp4::Movie movie;
    if (!fw::mp4::parse_movie(bytes, movie)) return false;
    const fw::mp4::Track* video = nullptr;
    bool sound = false;
    for (const auto& t : movie.tracks) {
        if (t.handler == kVide && !video && (t.format == kAvc1 || t.format == kAvc3) && !t.samples.empty()) video = &t;
        if (t.handler == kSoun) sound = true;
    }
    if (!video) return false;
    fw::avi::VideoFormat format;
    format.width = video->width, format.height = video->height, format.bits = 24;
    if (format.width == 0 || format.height == 0 || format.width > 16384 || format.height > 16384 ||
        uint64_t{format.width} * format.height > uint64_t{8192} * 8192)
        return false;
    auto decoder = fw::avi::make_avc_decoder(format, video->config);
    if (!decoder) return false;
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_QUICKTIME;
    set_type_name(fs, "QuickTime");
    set_rate(fs, *video);
    fs.frame_count = static_cast<uint32_t>(std::min<size_t>(video->samples.size(), UINT32_MAX));
    fs.source_width = format.width;
    fs.source_height = format.height;
    fs.depth = 32;
    fs.has_sound = sound ? 1 : 0;
    fw::avi::Stream stream;
    stream.index = video->samples;
    p.state.reader = make_indexed_video_reader(std::move(file), std::move(stream), std::move(decoder), format, 0);
    return true;
}

}  // namespace fw::input
