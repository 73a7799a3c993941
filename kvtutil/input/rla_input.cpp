// RLA images through the RLA reader: one 32-bit frame with the matte as
// alpha, the auxiliary panels beside the picture.
#include <vector>

#include "probes.h"
#include "rla/rla_reader.h"

namespace fw::input {

namespace {

constexpr const char* kCrashWarning =
    "Crashed while reading this RLA file (possibly corrupted)!!\n\nThe Framewright will attempt to work "
    "around the "
    "crash.";
// One flag for every RLA input, handed to warn_once together with the warning.
std::atomic<bool> g_warn_rla{true};

class RlaInput final : public InputReader {
public:
    explicit RlaInput(std::unique_ptr<fw::rla::RlaReader> reader) : reader_(std::move(reader)) {}

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool) override {
        const uint32_t w = reader_->output_width;
        // The buffer is made and zeroed on the first read only, holding output_width x height
        // 4-byte pixels, and later reads decode into the same memory.
        if (buffer_.empty()) buffer_.assign(size_t{w} * reader_->height * 4, 0);
        frame.depth = 32;
        frame.pitch = static_cast<int32_t>(w * 4);
        // The frame starts at the crop corner. With w 2560, crop_y 10 and crop_x 5, that is 10 x
        // 10240 + 20 = 102420 bytes in, while decoding still fills the whole buffer from its
        // start.
        frame.pixels = &buffer_[size_t{fs.crop_y} * w * 4 + size_t{fs.crop_x} * 4];
        // Files larger than 32 bits can count report UINT32_MAX.
        fs.frame_data_size = static_cast<uint32_t>(std::min<uint64_t>(reader_->file_size, UINT32_MAX));
        if (!fw::rla::rla_read(*reader_, buffer_.data(), w * 4)) {
            // What was decoded stays in the buffer.
            warn_once(fs, g_warn_rla, kCrashWarning);
            send(fs, kCrashNotice, MESSAGE_PROGRESS);
        }
        return ReadResult::same_palette;
    }

private:
    std::unique_ptr<fw::rla::RlaReader> reader_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

bool probe_rla(Probe& p) {
    auto r = fw::rla::rla_open(p.candidate.c_str());
    if (!r) return false;
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_RLA;
    set_type_name(fs, "RLA still image");
    fs.frame_count = 1;
    fs.source_num = 15, fs.source_den = 1;
    // The width includes the auxiliary panels, not just the picture.
    fs.source_width = r->output_width;
    fs.source_height = r->height;
    fs.depth = 32;
    fs.has_alpha = 1;
    fs.has_sound = 0;
    p.state.reader = std::make_unique<RlaInput>(std::move(r));
    return true;
}

}  // namespace fw::input
