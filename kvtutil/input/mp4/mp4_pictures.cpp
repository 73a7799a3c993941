// Decoding the pictures of a video track: decoders that give each picture as
// its sample is decoded are fed the sample on screen (from the key frame
// before it when samples depend on earlier ones); decoders that reorder are
// fed in file order until the wanted display place comes out.
#include "mp4_pictures.h"

#include <algorithm>

#include "mp4_uncompressed.h"

namespace fw::mp4 {

using fw::avi::VideoDecoder;
using fw::avi::VideoFormat;

namespace {

constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t{8192} * 8192;

}  // namespace

std::unique_ptr<VideoDecoder> make_track_decoder(const Track& t, VideoFormat& format) {
    if (t.width == 0 || t.height == 0 || t.width > kMaxSide || t.height > kMaxSide ||
        uint64_t{t.width} * t.height > kMaxPixels)
        return nullptr;
    format = VideoFormat{};
    format.width = t.width, format.height = t.height, format.bits = 24, format.top_down = true;
    switch (t.format) {
        case box_type("avc1"):
        case box_type("avc3"):
            return fw::avi::make_avc_decoder(format, t.config);
        case box_type("hvc1"):
        case box_type("hev1"):
            return fw::avi::make_hevc_decoder(format, t.config);
        case box_type("av01"):
            return fw::avi::make_av1_decoder(format, t.config);
        case box_type("mp4v"):
            if (t.object_type != 0x20) return nullptr;  // MPEG-4 Visual visual
            return fw::avi::make_mpeg4_decoder(format, t.config);
        case box_type("jpeg"):
        case box_type("mjpa"):
            format.compression = fw::avi::fourcc("MJPG");
            return fw::avi::make_video_decoder(format);
        default:
            return make_uncompressed_decoder(t);
    }
}

Pictures::Pictures(fw::input::FilePtr file, Track track, Timeline timeline,
                   std::unique_ptr<VideoDecoder> decoder)
    : file_(std::move(file)),
      bytes_(file_.get()),
      track_(std::move(track)),
      timeline_(std::move(timeline)),
      decoder_(std::move(decoder)) {}

bool Pictures::read_sample(size_t i) {
    const Sample& s = track_.samples[i];
    if (s.size > decoder_->max_chunk()) return false;
    chunk_.resize(s.size);
    return bytes_.read(s.offset, chunk_.data(), s.size);
}

bool Pictures::show(uint32_t frame) {
    if (frame >= timeline_.frames) return false;
    const uint32_t place = timeline_.place_at(frame);
    sample_size_ = track_.samples[timeline_.by_time[place]].size;
    const bool ok = decoder_->delays_pictures() ? show_reordered(place) : show_in_order(place);
    if (!ok) shown_ = -1;
    return ok;
}

bool Pictures::show_in_order(uint32_t place) {
    if (shown_ == place) return true;
    const size_t wanted = timeline_.by_time[place];
    size_t from = wanted;
    if (decoder_->needs_key_frames() && shown_ != int64_t{place} - 1) {
        while (from > 0 && !track_.samples[from].key) --from;
    }
    for (size_t i = from; i <= wanted; ++i) {
        if (!read_sample(i) || !decoder_->decode(chunk_, track_.samples[i].key)) return false;
    }
    shown_ = place;
    return true;
}

// A key frame starts a closed group: the first picture out after it is the
// key frame's own display place, and the ones after follow in display order.
void Pictures::restart_at(size_t key) {
    decoder_->restart();
    fed_ = key;
    shown_ = int64_t{timeline_.rank[key]} - 1;
}

bool Pictures::show_reordered(uint32_t place) {
    if (shown_ == place) return true;
    // The last key frame (in file order) whose picture is not after the one
    // wanted; going back, or a key frame ahead of what was fed, starts there.
    const size_t wanted = timeline_.by_time[place];
    size_t key = decoder_->open_groups() ? 0 : wanted;
    while (key > 0 && !(track_.samples[key].key && timeline_.rank[key] <= place)) --key;
    if (shown_ < 0 || int64_t{place} < shown_ || key >= fed_) restart_at(key);
    while (shown_ < int64_t{place}) {
        int got = 0;
        if (fed_ < track_.samples.size()) {
            got = read_sample(fed_) ? decoder_->feed(chunk_) : -1;
            ++fed_;
        } else if ((got = decoder_->drain()) == 0) {
            got = -1;
        }
        if (got < 0) return false;
        shown_ += got;
    }
    return shown_ == place;
}

}  // namespace fw::mp4
