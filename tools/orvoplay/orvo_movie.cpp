// Orvo movies straight through the reader: the picture of each frame and the
// chosen sound track's part of its packet.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kvt_reader.h"
#include "movie.h"

namespace fw::orvoplay {
namespace {

// Reader open flags: everything on the calling thread (the decoding thread),
// the track list of OrvoReaderSelectTracks, the source a descriptor.
constexpr uint32_t kOpenFlags = ORVO_READER_SYNC | ORVO_READER_TRACK_LIST | ORVO_READER_BY_HANDLE;

// Sound the encoder stores ahead of the pictures: every packet carries the
// track up to its frame's start plus three quarters of a second.
constexpr int64_t kSoundLead = 750000;

// Plays an Orvo movie through one OrvoReader and at most one sound track, and owns the descriptor,
// the reader and the track. The reader counts frames from 1, so every reader call passes the
// 0-based frame plus one. next() decodes frame next_ and then steps the reader, and seek() moves
// the reader before next() goes on.
class OrvoMovie final : public Movie {
public:
    // An alpha view of a movie without ORVO_READER_ALPHA falls back to colour. A zero rate divisor
    // becomes 1, so frame_time never divides by zero. The plane views report the stored picture
    // size from OrvoReaderGetFacts in place of the reader's width and height.
    OrvoMovie(int fd, OrvoReader* reader, const Options& o) : fd_(fd), reader_(reader), planes_(o.planes) {
        const bool wants_alpha = planes_ == Planes::kAlphaAsLuma || planes_ == Planes::kAlphaOnly;
        if (wants_alpha && !(reader->flags & ORVO_READER_ALPHA)) planes_ = Planes::kColour;
        info_.width = reader->width;
        info_.height = reader->height;
        info_.frames = reader->frames;
        info_.rate_num = reader->rate_num;
        info_.rate_den = reader->rate_div ? reader->rate_div : 1;
        info_.kind = "Orvo";
        OrvoReaderFacts facts{};
        OrvoReaderGetFacts(reader, &facts);
        picture_width_ = facts.picture_width;
        picture_height_ = facts.picture_height;
        if (planes_ != Planes::kColour) {
            // Planes are shown as they are stored; the window scales them.
            info_.width = picture_width_;
            info_.height = picture_height_;
        }
    }
    // The track is closed before the reader it was opened on, and the descriptor last, because the
    // reader reads through it.
    ~OrvoMovie() override {
        if (track_) OrvoAudioTrackClose(track_);
        OrvoReaderClose(reader_);
        ::close(fd_);
    }
    // Copying is deleted because the destructor closes the descriptor and the reader, and a copy
    // would close them a second time.
    OrvoMovie(const OrvoMovie&) = delete;
    OrvoMovie& operator=(const OrvoMovie&) = delete;

    // Opens the sound track `index`; a warning (empty when fine) says why the
    // movie plays without it.
    std::string open_sound(uint32_t index) {
        // `index` counts from 0 and the messages count from 1. For example, index 2 in a movie
        // with 2 tracks gives "no sound track 3 (it has 2)".
        const uint32_t count = OrvoReaderTrackCount(reader_);
        if (index >= count) {
            return "The movie has no sound track " + std::to_string(index + 1) + " (it has " +
                   std::to_string(count) + "); it plays without sound.";
        }
        track_ = OrvoAudioTrackOpen(reader_, index);
        if (!track_)
            return "Sound track " + std::to_string(index + 1) +
                   " can't be decoded; the movie plays without sound.";
        info_.sound.rate = track_->sample_rate;
        info_.sound.channels = track_->channels;
        // take_sound decodes into this buffer, so it is sized to what the track says one decode
        // can write.
        decoded_.resize(track_->buffer_size);
        return {};
    }

    const MovieInfo& info() const override { return info_; }
    uint32_t position() const override { return next_; }
    // Returns the size of the reader's packet for the frame, which is the frame plus one.
    uint64_t stored_bytes(uint32_t frame) const override { return OrvoReaderPacketSize(reader_, frame + 1); }

    // Movie time of the first sound in the packet of 0-based `frame`.
    int64_t sound_start(uint32_t frame) const {
        // A packet carries sound up to its frame's start plus kSoundLead, so packet k begins where
        // packet k-1 ended. For example, if frame 9 is due at 360000 µs, the sound of frame 10's
        // packet starts at 1110000.
        return frame == 0 ? 0 : frame_time(frame - 1, info_.rate_num, info_.rate_den) + kSoundLead;
    }

    // Fails once next_ reaches the frame count. The reader is stepped only while frames remain, so
    // after the last frame it stays on that frame.
    bool next(uint8_t* picture, std::vector<int16_t>& sound) override {
        if (next_ >= info_.frames) {
            error_ = "Read past the last frame.";
            return false;
        }
        // The packet's sound is taken before its picture is decoded, so each frame's sound is
        // drained exactly once and stays in packet order.
        take_sound(&sound);
        // A read error takes priority in the message, even when the decode itself returned 0.
        if (OrvoReaderDecodeFrame(reader_) != 0 || reader_->read_error) {
            error_ = reader_->read_error
                         ? "Error reading frame " + std::to_string(next_ + 1) + " of the movie."
                         : "Error decoding frame " + std::to_string(next_ + 1) + ".";
            return false;
        }
        if (picture) show(picture);
        ++next_;
        if (next_ < info_.frames) OrvoReaderStep(reader_);
        return true;
    }

    bool seek(uint32_t frame, std::vector<int16_t>& sound) override {
        // A target past the end is clamped to the last frame.
        frame = std::min(frame, info_.frames - 1);
        // Pictures are decoded from the key frame at or before the target;
        // sound from the packet that holds the target's start time.
        uint32_t key = frame;
        while (key > 0 && !OrvoReaderIsKeyFrame(reader_, key + 1)) --key;
        const int64_t wanted = frame_time(frame, info_.rate_num, info_.rate_den);
        uint32_t first_sound = frame;
        while (first_sound > 0 && sound_start(first_sound) > wanted) --first_sound;
        // Starting at the earlier of the two frames covers both the key frame's pictures and the
        // first sound that is needed.
        const uint32_t from = std::min(key, first_sound);
        OrvoReaderSeek(reader_, from + 1, 1);
        sound.clear();
        // Frames from `from` up to the target are consumed here. Their sound is kept only from
        // first_sound on, and pictures are decoded only from the key frame on. The target itself
        // is left for next(), with next_ equal to it.
        for (next_ = from; next_ < frame; ++next_) {
            take_sound(next_ >= first_sound ? &sound : nullptr);
            if (next_ >= key && (OrvoReaderDecodeFrame(reader_) != 0 || reader_->read_error)) {
                error_ = "Error decoding frame " + std::to_string(next_ + 1) + ".";
                return false;
            }
            OrvoReaderStep(reader_);
        }
        // The gathered sound begins at sound_start(first_sound), and the part before the target's
        // time is cut away.
        if (track_) trim_sound_start(sound, sound_start(first_sound), wanted, info_.sound);
        return true;
    }

private:
    // The track is decoded even when `sound` is null, so the track keeps pace with the reader's
    // packets. The byte count is clamped to the buffer.
    void take_sound(std::vector<int16_t>* sound) {
        if (!track_) return;
        const uint32_t bytes = std::min<uint32_t>(OrvoAudioTrackDecode(track_, decoded_.data()),
                                                  static_cast<uint32_t>(decoded_.size()));
        if (!sound) return;
        if (track_->bits == 16) {
            const size_t at = sound->size();
            sound->resize(at + bytes / 2);
            // Whole 16-bit samples only: an odd last byte is dropped by bytes / 2 * 2.
            std::memcpy(sound->data() + at, decoded_.data(), size_t{bytes / 2} * 2);
        } else {
            for (uint32_t i = 0; i < bytes; ++i)
                sound->push_back(static_cast<int16_t>((decoded_[i] - 128) * 256));
        }
    }

    // The decoded picture in 32-bit pixels, or one of its planes in gray.
    void show(uint8_t* picture) {
        // In the plane views these are the stored picture size set by the constructor.
        const uint32_t w = info_.width, h = info_.height;
        if (planes_ == Planes::kColour) {
            OrvoReaderBlit(reader_, picture, static_cast<int32_t>(w * 4), h, 0, 0, YUV_SURFACE_32);
            return;
        }
        OrvoPlanes p{};
        OrvoReaderGetPlanes(reader_, &p);
        // Colour with alpha as luma needs an alpha plane and a movie not flagged grayscale.
        // Otherwise the mode falls through to drawing a single plane in gray.
        if (planes_ == Planes::kAlphaAsLuma && p.alpha && !(reader_->flags & ORVO_READER_GRAYSCALE)) {
            colour_with_alpha_luma(picture, p);
            return;
        }
        // The alpha plane is walked with the luma pitch, just like the luma plane.
        const uint8_t* plane = planes_ == Planes::kGray || !p.alpha ? p.luma : p.alpha;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = plane + size_t{y} * p.luma_pitch;
            uint8_t* out = picture + size_t{y} * w * 4;
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* pixel = out + 4 * size_t{x};
                // Gray goes into the first three bytes of each pixel, and the fourth byte is 255.
                pixel[0] = pixel[1] = pixel[2] = row[x];
                pixel[3] = 255;
            }
        }
    }

    // Colour conversion with the alpha plane read as luma.
    void colour_with_alpha_luma(uint8_t* picture, const OrvoPlanes& p) {
        // Builds one planar buffer: the alpha rows where luma goes, then cr, then cb. The chroma
        // planes use half the pitch and half the height, with the luma height rounded up to even.
        // For example, h = 5 and lp = 640 give lh = 6, ch = 3 and cp = 320.
        const uint32_t w = info_.width, h = info_.height;
        const uint32_t lp = p.luma_pitch, cp = lp / 2;
        const uint32_t lh = (h + 1) / 2 * 2, ch = lh / 2;
        // The buffer is zero-filled, so the padding bytes and the rounding row stay zero.
        swapped_.assign(size_t{lp} * lh + 2 * size_t{cp} * ch, 0);
        for (uint32_t y = 0; y < h; ++y) std::memcpy(&swapped_[size_t{y} * lp], p.alpha + size_t{y} * lp, w);
        uint8_t* cr = &swapped_[size_t{lp} * lh];
        uint8_t* cb = cr + size_t{cp} * ch;
        for (uint32_t y = 0; y < (h + 1) / 2; ++y) {
            // Each chroma row copies (w + 1) / 2 bytes, which covers the odd column.
            std::memcpy(cr + size_t{y} * cp, p.cr + size_t{y} * cp, (w + 1) / 2);
            std::memcpy(cb + size_t{y} * cp, p.cb + size_t{y} * cp, (w + 1) / 2);
        }
        YUV_blit_32bpp(picture, 0, 0, static_cast<int32_t>(w * 4), swapped_.data(), 0, 0, w, h, lp, lh,
                       nullptr, 0);
    }

    int fd_;
    OrvoReader* reader_;
    OrvoAudioTrack* track_ = nullptr;
    Planes planes_;
    MovieInfo info_;
    uint32_t picture_width_ = 0, picture_height_ = 0;
    uint32_t next_ = 0;
    std::vector<uint8_t> decoded_;
    std::vector<uint8_t> swapped_;
};

}  // namespace

// On failure it closes `fd` itself. On success the returned movie owns `fd` and closes it.
std::unique_ptr<Movie> open_orvo_movie(int fd, const MovieName& name, const Options& o, std::string& error) {
    uint32_t flags = kOpenFlags;
    if (o.no_prefill) flags |= ORVO_READER_NO_PREFILL;
    if (o.planes == Planes::kAlphaAsLuma || o.planes == Planes::kAlphaOnly) flags |= ORVO_READER_ALPHA;
    // The scaling choice goes into bits 28 to 30 of the open flags.
    flags |= (o.scaling & 7u) << 28;  // 0: the movie's own, 7: none
    // Sets an empty track list for the ORVO_READER_TRACK_LIST open that follows.
    OrvoReaderSelectTracks(0, nullptr);
    OrvoReader* reader = OrvoReaderOpen(ORVO_FD_SOURCE(fd), flags);
    if (!reader) {
        error = std::string(OrvoReaderLastError()) + " " + name.shown;
        ::close(fd);
        return nullptr;
    }
    // Only a warning; the OrvoMovie constructor makes the same check and falls back to colour.
    if ((o.planes == Planes::kAlphaAsLuma || o.planes == Planes::kAlphaOnly) &&
        !(reader->flags & ORVO_READER_ALPHA)) {
        std::fprintf(stderr, "orvoplay: %s has no alpha plane; its pictures are shown instead.\n",
                     name.shown.c_str());
    }
    auto movie = std::make_unique<OrvoMovie>(fd, reader, o);
    // Sound is off unless the movie keeps its own pace. A track number of 0 also turns sound off,
    // while other numbers count from 1.
    const bool silent = o.pace != Pace::kMovie || (o.track && *o.track == 0);
    if (!silent && OrvoReaderTrackCount(reader) > 0) {
        const std::string warning = movie->open_sound(o.track ? *o.track - 1 : 0);
        if (!warning.empty()) std::fprintf(stderr, "orvoplay: %s: %s\n", name.shown.c_str(), warning.c_str());
    } else if (!silent && o.track) {
        std::fprintf(stderr, "orvoplay: %s has no sound track; it plays without sound.\n",
                     name.shown.c_str());
    }
    return movie;
}

}  // namespace fw::orvoplay
