// Orvo movies through the Orvo reader: each frame decoded and converted to
// 32-bit pixels (alpha in the top byte when the movie has an alpha plane).
#include <unistd.h>

#include <vector>

#include "kvt_reader.h"
#include "probes.h"

namespace fw::input {

namespace {

constexpr uint32_t kOpenFlags = ORVO_READER_SYNC | ORVO_READER_ALPHA | ORVO_READER_TRACK_LIST;
constexpr const char* kCrashWarning =
    "Crashed while reading this Orvo file (possibly corrupted)!!\n\nThe Framewright will attempt to work "
    "around "
    "the crash.";
// Process-wide flag handed to warn_once, so every Orvo input shares the single crash warning.
std::atomic<bool> g_warn_orvo{true};

// Deleter for reader_, so OrvoReaderClose runs when an OrvoInput is destroyed.
struct ReaderCloser {
    void operator()(OrvoReader* r) const { OrvoReaderClose(r); }
};

// A descriptor the reader reads from (a movie inside a program file).
struct Descriptor {
    // -1 means no descriptor; the destructor closes only non-negative values.
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    // Copying is deleted so a descriptor is closed once only.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

class OrvoInput final : public InputReader {
public:
    // Takes ownership of both the reader and the descriptor, which is -1 when the movie was opened
    // by name.
    OrvoInput(OrvoReader* reader, int fd) : file_(fd), reader_(reader) {}

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool first_of_pass) override {
        OrvoReader* r = reader_.get();
        // The buffer is allocated on the first read and zeroed, one 32-bit pixel per source pixel;
        // for example, 320 x 200 gives 64000 words.
        if (buffer_.empty()) buffer_.assign(size_t{r->width} * r->height, 0);
        // The crop offset is counted in pixels: crop (10, 5) on width 320 starts at word 5 x 320 +
        // 10 = 1610.
        frame.pixels = reinterpret_cast<const uint8_t*>(&buffer_[size_t{fs.crop_y} * r->width + fs.crop_x]);
        frame.pitch = static_cast<int32_t>(r->width * 4);
        frame.depth = 32;
        fs.frame_data_size = 0;
        ReadResult result = ReadResult::same_palette;
        // The first read of a pass decodes and steps past the first_frame frames before the range
        // without blitting them, reporting progress for each, and then reports a new palette.
        if (first_of_pass) {
            for (uint32_t i = 0; i < fs.state->first_frame; ++i) {
                skipping_progress(fs, i);
                decode(fs);
                OrvoReaderStep(r);
            }
            result = ReadResult::new_palette;
        }
        decode(fs);
        // Blit before step: the step moves the reader on, so the next call decodes the following
        // frame.
        OrvoReaderBlit(r, buffer_.data(), frame.pitch, r->height, 0, 0, YUV_SURFACE_32A);
        OrvoReaderStep(r);
        return result;
    }

    void rewind(FrameSource&) override { OrvoReaderSeek(reader_.get(), 1, 1); }

private:
    // A frame that does not decode keeps the previous picture.
    void decode(FrameSource& fs) {
        // Only a zero result counts as success; on failure the blit shows whatever the buffer held
        // before.
        if (OrvoReaderDecodeFrame(reader_.get()) == 0) return;
        warn_once(fs, g_warn_orvo, kCrashWarning);
        send(fs, kCrashNotice, MESSAGE_PROGRESS);
    }

    // Members are destroyed in reverse order, so the reader is closed while its descriptor is
    // still open.
    Descriptor file_;  // declared first: closed after the reader
    std::unique_ptr<OrvoReader, ReaderCloser> reader_;
    std::vector<uint32_t> buffer_;
};

}  // namespace

// Probing by name passes no descriptor.
bool probe_orvo(Probe& p) { return open_orvo(p, -1); }

bool open_orvo(Probe& p, int fd) {
    OrvoReaderSelectTracks(0, nullptr);
    OrvoReader* r = fd >= 0 ? OrvoReaderOpen(ORVO_FD_SOURCE(fd), kOpenFlags | ORVO_READER_BY_HANDLE)
                            : OrvoReaderOpen(p.candidate.c_str(), kOpenFlags);
    // The descriptor is closed here as well, because the reader owns it even when the open fails.
    if (!r) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_ORVO;
    set_type_name(fs, "Orvo");
    fs.frame_count = r->frames;
    fs.source_num = r->rate_num;
    fs.source_den = r->rate_div;
    fs.source_width = r->width;
    fs.source_height = r->height;
    fs.depth = 32;
    fs.has_alpha = (r->flags & ORVO_READER_ALPHA) ? 1 : 0;
    // At most 7 tracks are recorded; with 9 tracks only 0 to 6 are kept.
    const uint32_t tracks = std::min<uint32_t>(OrvoReaderTrackCount(r), 7);
    for (uint32_t t = 0; t < tracks; ++t) {
        p.state.track_flags[t] = OrvoReaderTrackFlags(r, t);
        p.state.track_ids[t] = OrvoReaderTrackId(r, t);
    }
    fs.has_sound = tracks ? 1 : 0;
    // From here on the installed OrvoInput owns both r and fd.
    p.state.reader = std::make_unique<OrvoInput>(r, fd);
    return true;
}

}  // namespace fw::input
