// Every other input through a frame source: 32-bit frames at the source's
// output rate. Sound for these inputs comes with the sound sources; until
// then they play without it (the seam is SoundFormat in MovieInfo and the
// samples next() appends).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kvt_input.h"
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

    bool next(uint8_t* picture, std::vector<int16_t>&) override {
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
        std::vector<int16_t> unused;
        while (next_ < frame)
            if (!next(nullptr, unused)) return false;
        return true;
    }

private:
    FrameSource* fs_;
    MovieInfo info_;
    uint32_t next_ = 0;
};

}  // namespace

std::unique_ptr<Movie> open_source_movie(const MovieName& name, const Options&, std::string& error) {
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
    return std::make_unique<SourceMovie>(fs);
}

}  // namespace fw::orvoplay
