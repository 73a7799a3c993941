// Every other input through a frame source: 32-bit frames at the source's
// output rate, with the input's sound through a sound source (16-bit, the
// input's rate and channels). Each frame carries the sound from its start
// time to the next frame's, counted in whole sample frames from the movie's
// start, so pictures and sound never drift apart.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kvt_input.h"
#include "kvt_sound.h"
#include "movie.h"
#include "open_reason.h"

namespace fw::orvoplay {
namespace {

// The frame source reports through a plain callback; its last error is kept
// for the message. Sources are opened one at a time.
std::string g_source_error;

uint8_t source_message(const char* text, uint32_t kind) {
    if ((kind == MESSAGE_ERROR || kind == MESSAGE_WARNING) && text && *text) {
        if (kind == MESSAGE_ERROR)
            g_source_error = text;
        else
            std::fprintf(stderr, "orvoplay: %s\n", text);
    }
    return 0;
}

// The sound source's errors, kept for the warning; it is used by one thread
// at a time, as the frame source is.
std::string g_sound_error;

uint8_t sound_message(const char* text, uint32_t kind) {
    if (kind == MESSAGE_ERROR && text && *text) g_sound_error = text;
    return 0;
}

struct SoundCloser {
    void operator()(SoundSource* s) const { SFileClose(s); }
};
using SoundPtr = std::unique_ptr<SoundSource, SoundCloser>;

// The input's sound from sample frame `from` on (16-bit, the input's rate
// and channels). `track`: the user's 1-based number, 0 for the first.
SoundPtr open_sound_at(const std::string& name, uint32_t track, uint64_t from, uint32_t rate) {
    // Sound sources count Orvo and AVI tracks from 0, QuickTime tracks from 1.
    const uint32_t index = track > 0 ? track - 1 : 0;
    const int32_t start_ms =
        rate ? static_cast<int32_t>(std::min<uint64_t>(from * 1000 / rate, INT32_MAX)) : 0;
    g_sound_error.clear();
    SoundPtr s(SFileOpen(name.c_str(), rate, 16, 0, start_ms, 0, index, 0, 0, 0, sound_message));
    if (s && s->kind == SOUND_SOURCE_QUICKTIME && track > 1)
        s.reset(SFileOpen(name.c_str(), rate, 16, 0, start_ms, 0, track, 0, 0, 0, sound_message));
    return s;
}

class SourceMovie final : public Movie {
public:
    explicit SourceMovie(FrameSource* fs) : fs_(fs) {
        info_.width = fs->output_width;
        info_.height = fs->output_height;
        info_.frames = fs->output_frame_count;
        info_.rate_num = fs->adjust_num;
        info_.rate_den = fs->adjust_den ? fs->adjust_den : 1;
        info_.kind = fs->type_name;
    }
    ~SourceMovie() override { GFileClose(fs_); }
    SourceMovie(const SourceMovie&) = delete;
    SourceMovie& operator=(const SourceMovie&) = delete;

    const MovieInfo& info() const override { return info_; }
    uint32_t position() const override { return next_; }
    uint64_t stored_bytes(uint32_t) const override { return fs_->frame_data_size; }

    // Opens the sound (track: the user's 1-based number, 0 for the first); a
    // warning (empty when fine) says why the movie plays without it.
    std::string open_sound(const std::string& name, uint32_t track) {
        name_ = name;
        track_ = track;
        sound_ = open_sound_at(name, track, 0, 0);
        if (!sound_) return g_sound_error.empty() ? "Error opening the audio input file." : g_sound_error;
        if (sound_->output_channels > 2 || sound_->output_rate == 0) {
            sound_.reset();
            return "The sound's format cannot be played.";
        }
        info_.sound.rate = sound_->output_rate;
        info_.sound.channels = sound_->output_channels;
        return {};
    }

    bool next(uint8_t* picture, std::vector<int16_t>& sound) override {
        g_source_error.clear();
        if (next_ >= info_.frames || !GFileGet(fs_, 0, 0, 0, 0, 1.0f, 0)) {
            error_ = g_source_error.empty() ? "Error reading frame " + std::to_string(next_ + 1) + "."
                                            : g_source_error;
            return false;
        }
        if (picture) {
            const size_t row = size_t{info_.width} * 4;
            for (uint32_t y = 0; y < info_.height; ++y)
                std::memcpy(picture + y * row, fs_->output + size_t{y} * fs_->output_pitch, row);
        }
        take_sound(sample_at(next_ + 1), &sound);
        ++next_;
        return true;
    }

    bool seek(uint32_t frame, std::vector<int16_t>& sound) override {
        frame = std::min(frame, info_.frames - 1);
        sound.clear();
        if (frame < next_) {
            GFileReset(fs_);
            next_ = 0;
        }
        while (next_ < frame) {
            g_source_error.clear();
            if (!GFileGet(fs_, 0, 0, 0, 0, 1.0f, 0)) {
                error_ = g_source_error.empty() ? "Error reading frame " + std::to_string(next_ + 1) + "."
                                                : g_source_error;
                return false;
            }
            ++next_;
        }
        place_sound(sample_at(frame));
        return true;
    }

private:
    // The first sample frame of 0-based `frame`.
    uint64_t sample_at(uint64_t frame) const {
        if (!sound_ || info_.rate_num == 0) return 0;
        return static_cast<uint64_t>(static_cast<unsigned __int128>(frame) * info_.rate_den *
                                     info_.sound.rate / info_.rate_num);
    }

    // Appends the sound up to sample frame `until`; silence where the sound
    // has ended, so the device's clock runs on with the pictures.
    void take_sound(uint64_t until, std::vector<int16_t>* sound) {
        if (!sound_ || until <= sound_at_) return;
        const uint32_t channels = info_.sound.channels;
        const auto frames = static_cast<size_t>(until - sound_at_);
        const size_t at = sound->size();
        sound->resize(at + frames * channels, 0);
        auto* dest = reinterpret_cast<uint8_t*>(sound->data() + at);
        const size_t bytes = frames * channels * 2;
        size_t got = 0;
        while (got < bytes && !sound_->end_reached) {
            const auto piece = static_cast<uint32_t>(std::min<size_t>(bytes - got, 1u << 20));
            const uint32_t n = SFileGet(sound_.get(), dest + got, piece);
            if (n == 0) break;
            got += n;
        }
        warn_once();
        sound_at_ = until;
    }

    // The sound source is made to deliver from sample frame `at` on: read
    // forward over a short distance, reopened at that time otherwise.
    void place_sound(uint64_t at) {
        if (!sound_ || at == sound_at_) return;
        if (at > sound_at_ && at - sound_at_ <= info_.sound.rate) {
            std::vector<int16_t> dropped;
            take_sound(at, &dropped);
            return;
        }
        SoundPtr moved = open_sound_at(name_, track_, at, info_.sound.rate);
        if (!moved) {
            std::fprintf(stderr, "orvoplay: %s: %s; the sound stops here.\n", name_.c_str(),
                         g_sound_error.c_str());
            sound_.reset();
            info_.sound.rate = 0;
            return;
        }
        sound_ = std::move(moved);
        // The source started at the last whole millisecond; the rest is read off.
        sound_at_ = at * 1000 / info_.sound.rate * info_.sound.rate / 1000;
        std::vector<int16_t> dropped;
        take_sound(at, &dropped);
    }

    // A sound that cannot be read to its end plays on with silence; the
    // user is told once.
    void warn_once() {
        if (warned_ || !sound_->read_failed) return;
        warned_ = true;
        std::fprintf(stderr, "orvoplay: %s: %s\n", name_.c_str(), g_sound_error.c_str());
    }

    FrameSource* fs_;
    MovieInfo info_;
    uint32_t next_ = 0;
    SoundPtr sound_;
    std::string name_;
    uint32_t track_ = 0;
    uint64_t sound_at_ = 0;  // the sample frame the sound source delivers next
    bool warned_ = false;
};

}  // namespace

std::unique_ptr<Movie> open_source_movie(const MovieName& name, const Options& o, std::string& error) {
    g_source_error.clear();
    FrameSource* fs = GFileOpen(name.shown.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                nullptr, nullptr, source_message);
    if (!fs) {
        error = g_source_error.empty() ? "Can't read this file." : g_source_error;
        if (error.find(name.shown) == std::string::npos) error += " " + name.shown;
        // A sequence pattern names no single file to give a reason for.
        if (name.path.find('*') == std::string::npos) {
            if (const std::string why = tools::open_failure_reason(name.path); !why.empty())
                error += ": " + why;
        }
        return nullptr;
    }
    if (!fs->true_colour || fs->output_frame_count == 0 || fs->output_width == 0 || fs->output_height == 0) {
        error = "Can't play this file: it delivers no frames in colour: " + name.shown;
        GFileClose(fs);
        return nullptr;
    }
    auto movie = std::make_unique<SourceMovie>(fs);
    const bool silent = o.pace != Pace::kMovie || (o.track && *o.track == 0);
    if (!silent) {
        // Inputs without sound play silently; a sound that is there but cannot
        // be read, or a track asked for, is worth a warning.
        const std::string warning = movie->open_sound(name.shown, o.track.value_or(0));
        if (!warning.empty() && (fs->has_sound || o.track))
            std::fprintf(stderr, "orvoplay: %s: it plays without sound.\n", warning.c_str());
    }
    return movie;
}

}  // namespace fw::orvoplay
