// Zembra movies through the Zembra reader: 8-bit pictures with their palette,
// which changes from frame to frame.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "kvt_zembra.h"
#include "probes.h"

namespace fw::input {

namespace {

constexpr const char* kCrashWarning =
    "Crashed while reading this Zembra file (possibly corrupted)!!\n\nThe Framewright will attempt to work "
    "around "
    "the crash.";
// The skip loop and the reading each warn once per process.
std::atomic<bool> g_warn_zembra_skip{true};
std::atomic<bool> g_warn_zembra_read{true};

// Whether the frame decoded whole. After a short read the reader decodes
// nothing and still returns 0, so the frame would silently repeat the last
// picture: a file cut short counts as damaged too.
bool decoded(ZembMovie* m) { return ZembDecodeFrame(m) == 0 && m->read_error == 0; }

struct MovieCloser {
    void operator()(ZembMovie* m) const { ZembClose(m); }
};

class ZembraInput final : public InputReader {
public:
    ZembraInput(ZembMovie* movie, int fd) : file_(fd), movie_(movie) {}
    ~ZembraInput() override {
        movie_.reset();
        if (file_ >= 0) ::close(file_);
    }
    ZembraInput(const ZembraInput&) = delete;
    ZembraInput& operator=(const ZembraInput&) = delete;

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool first_of_pass) override {
        ZembMovie* m = movie_.get();
        if (buffer_.empty()) {
            buffer_.assign(size_t{m->width} * m->height, 0);
            ZembAttachBuffer(m, 0, 0, m->width, m->height, buffer_.data(), 0);
        }
        frame.pixels = &buffer_[size_t{fs.crop_y} * m->width + fs.crop_x];
        frame.pitch = static_cast<int32_t>(m->width);
        frame.depth = 8;
        bool changed = false;
        if (first_of_pass) {
            for (uint32_t i = 0; i < fs.state->first_frame; ++i) {
                skipping_progress(fs, i);
                if (!decoded(m)) {
                    warn_once(fs, g_warn_zembra_skip, kCrashWarning);
                    send(fs, kCrashNotice, MESSAGE_PROGRESS);
                }
                ZembAdvance(m);
            }
            changed = true;
        }
        if (!decoded(m)) warn_once(fs, g_warn_zembra_read, kCrashWarning);
        fs.frame_data_size = m->frame_size;
        if (m->new_palette || changed) {
            changed = changed || std::memcmp(fs.state->source_palette.data(), m->palette, 768) != 0;
            std::memcpy(fs.state->source_palette.data(), m->palette, 768);
        }
        ZembAdvance(m);
        return changed ? ReadResult::new_palette : ReadResult::same_palette;
    }

    void rewind(FrameSource&) override { ZembSeek(movie_.get(), 1); }

private:
    int file_;  // a descriptor the movie reads from (inside a program), or -1
    std::unique_ptr<ZembMovie, MovieCloser> movie_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

bool probe_zembra(Probe& p) { return open_zembra(p, -1); }

bool open_zembra(Probe& p, int fd) {
    ZembMovie* m =
        fd >= 0 ? ZembOpen(ZEMB_FD_SOURCE(fd), ZEMB_OPEN_HANDLE, 0) : ZembOpen(p.candidate.c_str(), 0, 0);
    if (!m) return false;
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_ZEMBRA;
    set_type_name(fs, "Zembra");
    fs.frame_count = m->frames;
    fs.source_width = m->width;
    fs.source_height = m->height;
    if (m->period < 0) {
        fs.source_num = 100000, fs.source_den = static_cast<uint32_t>(-static_cast<int64_t>(m->period));
    } else {
        fs.source_num = 1000, fs.source_den = static_cast<uint32_t>(m->period ? m->period : 1);
    }
    fs.depth = 8;
    for (uint32_t t = 0; t < 7; ++t) {
        p.state.track_flags[t] = m->tracks[t];
        fs.has_sound |= m->tracks[t] != 0 ? 1 : 0;
    }
    p.state.reader = std::make_unique<ZembraInput>(m, fd);
    return true;
}

}  // namespace fw::input
