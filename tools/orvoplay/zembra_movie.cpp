// Zembra movies through the Zembra reader: 8-bit pictures turned into 32-bit
// pixels with the palette of the moment, and one sound track.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kvt_zembra.h"
#include "movie.h"

namespace fw::orvoplay {
namespace {

// Wraps one open reader handle and the file descriptor beneath it. Frames can only be decoded in
// order: next() decodes the current frame and then advances. seek() replays the movie from its
// start. The 256-entry palette is copied out of the reader only when the reader flags a new one,
// and show() converts the 8-bit pixel buffer through that copy.
class ZembraMovie final : public Movie {
public:
    // A negative period counts 10-microsecond units, so -3337 gives 100000/3337 ≈ 29.97 fps. A
    // positive period counts milliseconds, so 40 gives 1000/40 = 25 fps. A zero period becomes 1
    // so the rate never has a zero denominator.
    ZembraMovie(int fd, ZembMovie* movie, const Options& o) : fd_(fd), movie_(movie) {
        info_.width = movie->width;
        info_.height = movie->height;
        info_.frames = movie->frames;
        if (movie->period < 0) {
            info_.rate_num = 100000;
            info_.rate_den = static_cast<uint32_t>(-static_cast<int64_t>(movie->period));
        } else {
            info_.rate_num = 1000;
            info_.rate_den = movie->period > 0 ? static_cast<uint32_t>(movie->period) : 1;
        }
        info_.kind = "Zembra";
        // The height scale: the reader delivers interlaced and doubled
        // movies at their full height already.
        const bool doubled = (movie->flags & ZEMB_PICTURE_MASK) != 0;
        info_.display_width = info_.width;
        info_.display_height = info_.height;
        // Height scale 3 halves the shown height of an interlaced or doubled movie (480 gives
        // 240), and max keeps a one-line movie at 1.
        if (o.height_scale == 3 && doubled) info_.display_height = std::max(1u, info_.height / 2);
        // Scales 1 and 2 double the shown height of an ordinary movie instead.
        if ((o.height_scale == 1 || o.height_scale == 2) && !doubled) info_.display_height = info_.height * 2;
        // One index byte per pixel, handed to the reader as its picture buffer; show() reads it
        // after each decode. It is never resized afterwards, so the address the reader holds stays
        // valid.
        pixels_.assign(size_t{info_.width} * info_.height, 0);
        ZembAttachBuffer(movie_, 0, 0, info_.width, info_.height, pixels_.data(), 0);
    }
    // The reader is closed before the descriptor it reads from; this object owns both from
    // construction on.
    ~ZembraMovie() override {
        ZembClose(movie_);
        ::close(fd_);
    }
    // A copy would close the same reader and descriptor twice.
    ZembraMovie(const ZembraMovie&) = delete;
    ZembraMovie& operator=(const ZembraMovie&) = delete;

    // Chooses the lowest track of `mask` (bit t: track t + 1) that holds
    // sound; false when none does.
    bool choose_track(uint32_t mask) {
        // Only tracks 0 to 6 are looked at, matching the default mask 0x7F. A track is skipped
        // when it is not in the mask, its word is empty, or its rate is outside 1 to 65535.
        for (uint32_t t = 0; t < 7; ++t) {
            const uint32_t word = movie_->tracks[t];
            if (!(mask & (1u << t)) || word == 0) continue;
            const uint32_t rate = word & ZEMB_TRACK_RATE_MASK;
            if (rate == 0 || rate > 65535) continue;
            track_mask_ = 1u << (ZEMB_TRACK_SHIFT + t);
            // 16-bit and transform-coded tracks give 16-bit samples; any other track gives
            // unsigned 8-bit bytes, which take_sound() converts.
            sixteen_ = (word & (ZEMB_TRACK_16BIT | ZEMB_TRACK_TRANSFORM)) != 0;
            info_.sound.rate = rate;
            info_.sound.channels = (word & ZEMB_TRACK_STEREO) ? 2 : 1;
            return true;
        }
        return false;
    }

    const MovieInfo& info() const override { return info_; }
    uint32_t position() const override { return next_; }
    // The frame argument is not used: every frame reports the reader's frame_size.
    uint64_t stored_bytes(uint32_t) const override { return movie_->frame_size; }

    bool next(uint8_t* picture, std::vector<int16_t>& sound) override {
        if (next_ >= info_.frames) {
            error_ = "Read past the last frame.";
            return false;
        }
        // A failure leaves next_ unchanged, so position() still names the frame that could not be
        // read.
        if (ZembDecodeFrame(movie_) != 0 || movie_->read_error) {
            error_ = movie_->read_error
                         ? "Error reading frame " + std::to_string(next_ + 1) + " of the movie."
                         : "Error decoding frame " + std::to_string(next_ + 1) + ".";
            return false;
        }
        // Clearing the flag means later frames keep this copy until the reader reports another
        // change; 768 is 256 entries of three bytes.
        if (movie_->new_palette) {
            std::memcpy(palette_, movie_->palette, 768);
            movie_->new_palette = 0;  // taken
        }
        take_sound(sound);
        // A null picture skips the colour conversion, which seek() relies on to replay frames
        // quickly.
        if (picture) show(picture);
        ++next_;
        ZembAdvance(movie_);
        return true;
    }

    bool seek(uint32_t frame, std::vector<int16_t>& sound) override {
        // Frame counts of 0 never reach here (open_zembra_movie refuses them), so frames - 1 does
        // not wrap; asking for 500 of 100 frames seeks to 99.
        frame = std::min(frame, info_.frames - 1);
        // Pictures build on the ones before: decode from the start. The
        // sound runs from the movie's start without a lead.
        ZembSeek(movie_, 1);
        // The palette is reloaded so that one taken from a later frame is not applied to the
        // replayed early frames.
        std::memcpy(palette_, movie_->palette, 768);
        next_ = 0;
        sound.clear();
        // Frames 0 to frame - 1 are decoded without pictures, their sound collecting in `sound`;
        // the caller's next call to next() then returns the requested frame.
        while (next_ < frame)
            if (!next(nullptr, sound)) return false;
        trim_sound_start(sound, 0, frame_time(frame, info_.rate_num, info_.rate_den), info_.sound);
        return true;
    }

private:
    // Sizes of 0 or above 64 MB are ignored, as are results of 0, 0xFFFFFFFF or more than was
    // asked. Each frame's sound is appended to `sound`.
    void take_sound(std::vector<int16_t>& sound) {
        if (!track_mask_) return;
        const uint32_t size = ZembTrackSoundSize(movie_, track_mask_);
        if (size == 0 || size > (64u << 20)) return;
        bytes_.resize(size);
        const uint32_t got = ZembTrackSound(movie_, bytes_.data(), track_mask_);
        if (got == 0 || got == 0xFFFFFFFFu || got > size) return;
        if (sixteen_) {
            const size_t at = sound.size();
            sound.resize(at + got / 2);
            // Only whole samples are copied: 1001 bytes give 500 samples.
            std::memcpy(sound.data() + at, bytes_.data(), size_t{got / 2} * 2);
        } else {
            // Unsigned bytes are centred and widened: 0 gives -32768, 128 gives 0, 255 gives
            // 32512.
            for (uint32_t i = 0; i < got; ++i) sound.push_back(static_cast<int16_t>((bytes_[i] - 128) * 256));
        }
    }

    // Each index selects three palette bytes (index 5 reads bytes 15 to 17). They are written in
    // reversed order with an opaque fourth byte, four bytes per pixel.
    void show(uint8_t* picture) const {
        const size_t count = pixels_.size();
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* rgb = palette_ + 3 * size_t{pixels_[i]};
            picture[4 * i] = rgb[2];
            picture[4 * i + 1] = rgb[1];
            picture[4 * i + 2] = rgb[0];
            picture[4 * i + 3] = 255;
        }
    }

    int fd_;
    ZembMovie* movie_;
    MovieInfo info_;
    // Index of the next frame to decode, which is also the position reported.
    uint32_t next_ = 0;
    // The reader's bit for the chosen track; 0 means no sound is taken.
    uint32_t track_mask_ = 0;
    bool sixteen_ = false;
    uint8_t palette_[768] = {};
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

// The read-ahead is capped at 1 GB. The descriptor is closed here when the reader refuses it; once
// the movie object exists, destroying it closes both.
std::unique_ptr<Movie> open_zembra_movie(int fd, const MovieName& name, const Options& o,
                                         std::string& error) {
    const uint32_t read_ahead =
        o.read_ahead ? static_cast<uint32_t>(std::min<uint64_t>(*o.read_ahead, 1u << 30)) : 0;
    ZembMovie* m = ZembOpen(ZEMB_FD_SOURCE(fd), ZEMB_OPEN_HANDLE, read_ahead);
    if (!m) {
        error = "Not a Zembra movie, or a damaged one: " + name.shown;
        ::close(fd);
        return nullptr;
    }
    auto movie = std::make_unique<ZembraMovie>(fd, m, o);
    // Returning null destroys `movie`, closing the reader and the descriptor.
    if (m->frames == 0) {
        error = "The movie holds no frames: " + name.shown;
        return nullptr;
    }
    // Sound is only chosen when pacing follows the movie; without /t every track is a candidate,
    // and the warning is only given for an explicit /t.
    const bool silent = o.pace != Pace::kMovie;
    const uint32_t mask = o.track ? *o.track : 0x7F;
    if (!silent && !movie->choose_track(mask) && o.track) {
        std::fprintf(stderr, "orvoplay: %s has no sound in the tracks of /t%u; it plays without sound.\n",
                     name.shown.c_str(), *o.track);
    }
    return movie;
}

}  // namespace fw::orvoplay
