// The pictures of a QuickTime/MP4 video track at a constant rate: frame j of
// the track shows the sample on screen at the j-th equal step through the
// track's presented time (its edit list, else all its samples), so movies with
// irregular timing play at their average rate. Samples are decoded in file
// order and come out in display order (B-frames reordered by the decoder).
#pragma once

#include <memory>
#include <vector>

#include "../avi/video_frames.h"
#include "../source_state.h"
#include "mp4_file.h"

namespace fw::mp4 {

// Samples in display order and the presented window, in media time units.
struct Timeline {
    std::vector<uint32_t> by_time;  // sample indices ordered by presentation time
    std::vector<uint32_t> rank;     // each sample's place in by_time
    std::vector<int64_t> times;     // presentation times in that order
    int64_t start = 0;              // presented window [start, start + length)
    uint64_t length = 0;
    uint32_t frames = 0;
    uint32_t rate_num = 15, rate_den = 1;
    // The display place of the sample on screen at frame j.
    uint32_t place_at(uint32_t frame) const;
};

// False when the track presents nothing.
bool make_timeline(const Track& t, uint32_t movie_timescale, Timeline& out);

// The decoder of a track's sample kind; null when we have none. `format`
// receives the picture size the decoder was made for.
std::unique_ptr<fw::avi::VideoDecoder> make_track_decoder(const Track& t, fw::avi::VideoFormat& format);

class Pictures {
public:
    Pictures(fw::input::FilePtr file, Track track, Timeline timeline,
             std::unique_ptr<fw::avi::VideoDecoder> decoder);
    // Decodes the picture of frame j; false when it cannot be read or decoded.
    bool show(uint32_t frame);
    fw::avi::DecodedPicture picture() const { return decoder_->picture(); }
    // Bytes of the sample shown.
    uint32_t sample_size() const { return sample_size_; }
    const Timeline& timeline() const { return timeline_; }

private:
    bool read_sample(size_t i);
    bool show_in_order(uint32_t place);
    bool show_reordered(uint32_t place);
    void restart_at(size_t key);

    fw::input::FilePtr file_;
    fw::avi::FileBytes bytes_;
    Track track_;
    Timeline timeline_;
    std::unique_ptr<fw::avi::VideoDecoder> decoder_;
    std::vector<uint8_t> chunk_;
    int64_t shown_ = -1;  // the display place of the decoder's picture
    size_t fed_ = 0;      // the next sample a reordering decoder takes
    uint32_t sample_size_ = 0;
};

}  // namespace fw::mp4
