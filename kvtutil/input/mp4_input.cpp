// QuickTime/MP4 movies through the QuickTime picture reader (QTFile...):
// 32-bit pictures of the first video track we decode, at the track's average
// rate.
#include <atomic>

#include "kvt_quicktime.h"
#include "probes.h"

namespace fw::input {

namespace {

constexpr const char* kCrashWarning =
    "QuickTime crashed while reading this file (possibly corrupted)!!\n\nThe Framewright will attempt to "
    "work around "
    "the crash.";
// One flag shared by every QuickTime input, handed to warn_once with the crash warning.
std::atomic<bool> g_warn_quicktime{true};

// Lets unique_ptr release the reader through QTFileClose, which also deletes its state.
struct ReaderCloser {
    void operator()(QTFileReader* r) const { QTFileClose(r); }
};

class QuickTimeInput final : public InputReader {
public:
    explicit QuickTimeInput(QTFileReader* reader) : reader_(reader) {}

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool first_of_pass) override {
        const uint32_t n = fs.state->first_frame + fs.frames_read;
        // Seeks only at the start of a pass or when the reader's next frame is not the one wanted,
        // so sequential reads need no QTFileGoto.
        if (first_of_pass || reader_->frame_index != n) QTFileGoto(reader_.get(), n);
        if (!QTFileGet(reader_.get())) {
            frame.reuse_output = true;
            // A failed frame reuses the last output and estimates its size as file size over frame
            // count, e.g. 10000000 bytes over 250 frames gives 40000, and 0 when the count is 0.
            fs.frame_data_size = static_cast<uint32_t>(fs.total_frames ? fs.file_size / fs.total_frames : 0);
            warn_once(fs, g_warn_quicktime, kCrashWarning);
            send(fs, kCrashNotice, MESSAGE_PROGRESS);
            return ReadResult::same_palette;
        }
        frame.reuse_output = false;
        frame.depth = 32;
        frame.pitch = static_cast<int32_t>(reader_->pitch);
        // Points at the crop origin inside the reader's buffer: crop_y rows of pitch bytes plus
        // crop_x pixels of four bytes.
        frame.pixels = reader_->pixels + size_t{fs.crop_y} * reader_->pitch + size_t{fs.crop_x} * 4;
        fs.frame_data_size = reader_->frame_size;
        return ReadResult::same_palette;
    }

private:
    std::unique_ptr<QTFileReader, ReaderCloser> reader_;
};

}  // namespace

bool probe_quicktime(Probe& p) {
    QTFileReader* reader =
        QTFileOpen(p.candidate.c_str(), p.state.requested_force_num, p.state.requested_force_den);
    if (!reader) return false;
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_QUICKTIME;
    set_type_name(fs, "QuickTime");
    fs.source_num = reader->rate_num, fs.source_den = reader->rate_den;
    fs.frame_count = reader->frames;
    fs.source_width = reader->width;
    fs.source_height = reader->height;
    fs.depth = 32;
    fs.has_sound = reader->has_sound;
    // The input takes the reader and closes it through ReaderCloser when destroyed.
    p.state.reader = std::make_unique<QuickTimeInput>(reader);
    return true;
}

}  // namespace fw::input
