// YUV4MPEG2 streams, from files or from standard input ("-"). A pipe is first
// copied to a temporary file so that its frames can be counted and read again.
#include <cstring>
#include <vector>

#include "kvtutil/input/y4m/y4m.h"
#include "kvtutil/input/y4m/y4m_pixels.h"
#include "probes.h"

namespace fw::input {

namespace {

using tools::y4m::Reader;
constexpr uint64_t kLastFrame = 16777215;

class Y4mInput final : public InputReader {
public:
    explicit Y4mInput(std::unique_ptr<Reader> reader)
        : reader_(std::move(reader)), converter_(reader_->header()) {}

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool first_of_pass) override {
        const auto& h = reader_->header();
        if (pixels_.empty()) {
            pixels_.assign(h.luma_bytes(), 0);
            bytes_.assign(h.frame_bytes(), 0);
        }
        frame.depth = 32;
        frame.pitch = static_cast<int32_t>(h.width * 4);
        frame.pixels = reinterpret_cast<const uint8_t*>(&pixels_[size_t{fs.crop_y} * h.width + fs.crop_x]);
        fs.frame_data_size = static_cast<uint32_t>(h.frame_bytes());
        if (first_of_pass) {
            for (uint32_t i = 0; i < fs.state->first_frame; ++i) {
                skipping_progress(fs, i);
                reader_->read_frame({});
            }
        }
        // A frame that can't be read (the stream changed since it was counted)
        // leaves the previous picture.
        if (reader_->read_frame(bytes_) == Reader::Result::frame)
            converter_.convert(bytes_, pixels_.data(), h.width);
        return first_of_pass ? ReadResult::new_palette : ReadResult::same_palette;
    }

    void rewind(FrameSource&) override { reader_->rewind(); }

private:
    std::unique_ptr<Reader> reader_;
    tools::y4m::PixelConverter converter_;
    std::vector<uint32_t> pixels_;
    std::vector<uint8_t> bytes_;
};

bool looks_like_y4m(const std::string& name) {
    FilePtr f(KVTFileOpen(0, name.c_str(), KVTFILE_READ));
    char magic[9] = {};
    return f && KVTFileGet(f.get(), magic, 9) == 9 && std::memcmp(magic, "YUV4MPEG2", 9) == 0;
}

// A stream cut short inside a frame keeps the whole frames before it.
std::string truncation_text(uint64_t whole) {
    return "The input ends inside frame " + std::to_string(whole + 1) + ": " +
           (whole == 1 ? "the frame" : "the frames") + " before it " + (whole == 1 ? "is" : "are") + " used.";
}

}  // namespace

bool probe_y4m(Probe& p) {
    FrameSource& fs = p.fs;
    auto reader = std::make_unique<Reader>();
    std::string error;
    if (!reader->open(p.candidate, error)) {
        // A stream that starts like one is a YUV4MPEG2 stream with a fault:
        // say which before the open fails.
        if (looks_like_y4m(p.candidate)) send(fs, error, MESSAGE_ERROR);
        return false;
    }
    if (!reader->seekable() && !reader->spool([](uint64_t) { return true; }, error)) {
        send(fs, error, MESSAGE_ERROR);
        return false;
    }
    uint64_t count = 0;
    Reader::Result ending = Reader::Result::end;
    if (!reader->count_frames(count, ending, error, kLastFrame)) {
        send(fs, error, MESSAGE_ERROR);
        return false;
    }
    // A frame that does not start where it should means the file is damaged
    // in the middle, and is refused rather than silently shortened.
    if (ending == Reader::Result::bad_frame) {
        send(fs,
             "Frame " + std::to_string(count + 1) +
                 " of the input does not start with FRAME: the input is damaged "
                 "there.",
             MESSAGE_ERROR);
        return false;
    }
    if (count == 0) {
        send(fs, "The input holds no frames.", MESSAGE_ERROR);
        return false;
    }
    const auto& h = reader->header();
    if (!h.has_rate && (!p.state.requested_force_num || !p.state.requested_force_den)) {
        send(fs, "The input gives no frame rate (F): give one with /f, for example /f25.", MESSAGE_ERROR);
        return false;
    }
    for (const std::string& w : h.warnings) send(fs, w, MESSAGE_WARNING);
    if (ending == Reader::Result::truncated) send(fs, truncation_text(count), MESSAGE_WARNING);
    fs.kind = FRAME_SOURCE_Y4M;
    set_type_name(fs, "YUV4MPEG2");
    fs.frame_count = static_cast<uint32_t>(count);
    fs.source_width = h.width;
    fs.source_height = h.height;
    fs.depth = 32;
    // Without a rate of its own the stream plays at the forced rate.
    fs.source_num = h.has_rate ? h.rate_num : p.state.requested_force_num;
    fs.source_den = h.has_rate ? h.rate_den : p.state.requested_force_den;
    set_file_name(fs, p.candidate);
    p.state.reader = std::make_unique<Y4mInput>(std::move(reader));
    return true;
}

}  // namespace fw::input
