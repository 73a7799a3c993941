// Raw frame files: "RAWB", then u32 frame count, width and height and a s32
// frame period (positive: 1/100000 s; otherwise milliseconds, negated), then
// records: tag 0 and a 768-byte palette (R, G, B), or tag 1 and a picture of
// width x height 8-bit indices.
#include <vector>

#include "probes.h"

namespace fw::input {

namespace {

constexpr uint32_t kMagic = 'R' | ('A' << 8) | ('W' << 16) | (uint32_t{'B'} << 24);
constexpr uint64_t kHeaderBytes = 20;
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t{8192} * 8192;
constexpr uint32_t kPaletteTag = 0, kPictureTag = 1;

class RawInput final : public InputReader {
public:
    RawInput(FilePtr file, uint32_t width, uint32_t height)
        : file_(std::move(file)), width_(width), height_(height) {}

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool) override {
        const uint32_t pitch = (width_ + 3) & ~3u;
        if (buffer_.empty()) buffer_.assign(size_t{pitch} * height_, 0);
        frame.depth = 8;
        frame.pitch = static_cast<int32_t>(pitch);
        frame.pixels = &buffer_[size_t{fs.crop_y} * pitch + fs.crop_x];
        fs.frame_data_size = width_ * height_;
        uint32_t tag = KVTFileGet32(file_.get());
        while (tag == kPaletteTag && !KVTFileAtEnd(file_.get())) {
            KVTFileGet(file_.get(), fs.state->source_palette.data(), 768);
            tag = KVTFileGet32(file_.get());
        }
        if (tag == kPictureTag) read_picture(pitch);
        return ReadResult::same_palette;
    }

    void rewind(FrameSource&) override { KVTFileSetPos(file_.get(), kHeaderBytes); }

private:
    // Pictures are stored width x height bytes; rows are kept a pitch apart.
    void read_picture(uint32_t pitch) {
        if (pitch == width_) {
            KVTFileGet(file_.get(), buffer_.data(), width_ * height_);
            return;
        }
        for (uint32_t y = 0; y < height_; ++y) KVTFileGet(file_.get(), &buffer_[size_t{y} * pitch], width_);
    }

    FilePtr file_;
    uint32_t width_, height_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

bool probe_raw(Probe& p) {
    FilePtr file(KVTFileOpen(16384, p.candidate.c_str(), KVTFILE_READ));
    if (!file || KVTFileGet32(file.get()) != kMagic) return false;
    const uint32_t frames = KVTFileGet32(file.get());
    const uint32_t width = KVTFileGet32(file.get());
    const uint32_t height = KVTFileGet32(file.get());
    const int32_t period = static_cast<int32_t>(KVTFileGet32(file.get()));
    if (KVTFileGetPos(file.get()) != kHeaderBytes || frames == 0 || width == 0 || height == 0 ||
        width > kMaxSide || height > kMaxSide || uint64_t{width} * height > kMaxPixels || period == 0)
        return false;
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_RAW;
    // The type name stays as it is (empty) for raw files.
    fs.frame_count = frames;
    fs.source_width = width;
    fs.source_height = height;
    fs.depth = 8;
    if (period > 0) {
        fs.source_num = 100000, fs.source_den = static_cast<uint32_t>(period);
    } else {
        fs.source_num = 1000, fs.source_den = static_cast<uint32_t>(-static_cast<int64_t>(period));
    }
    p.state.reader = std::make_unique<RawInput>(std::move(file), width, height);
    return true;
}

}  // namespace fw::input
