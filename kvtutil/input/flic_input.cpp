// Flic animations through the flic reader: 8-bit frames with the flic's
// palette, the leading frames of the range decoded and skipped.
#include <cstring>
#include <vector>

#include "kvt_flic.h"
#include "probes.h"

namespace fw::input {

namespace {

struct FlicCloser {
    void operator()(FlicReader* r) const { KVTFlicClose(r); }
};

class FlicInput final : public InputReader {
public:
    explicit FlicInput(FlicReader* reader) : reader_(reader) {}

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool first_of_pass) override {
        FlicReader* r = reader_.get();
        // The reader draws into the whole padded picture, not only width x height.
        if (buffer_.empty()) buffer_.assign(size_t{r->pitch} * r->padded_height, 0);
        frame.depth = 8;
        frame.pitch = static_cast<int32_t>(r->pitch);
        frame.pixels = &buffer_[size_t{fs.crop_y} * r->pitch + fs.crop_x];
        bool changed = false;
        if (first_of_pass) {
            for (uint32_t i = 0; i < fs.state->first_frame; ++i) {
                skipping_progress(fs, i);
                KVTFlicGetNext(r, buffer_.data());
            }
            changed = true;
        }
        const uint8_t result = KVTFlicGetNext(r, buffer_.data());
        changed = changed || (result >> 1) != 0;
        fs.frame_data_size = r->frame_size;
        if (changed) std::memcpy(fs.state->source_palette.data(), KVTFlicGetPalette(r), 768);
        return changed ? ReadResult::new_palette : ReadResult::same_palette;
    }

    void rewind(FrameSource&) override {
        KVTFlicGoto(reader_.get(), 0, buffer_.empty() ? nullptr : buffer_.data());
    }

private:
    std::unique_ptr<FlicReader, FlicCloser> reader_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

bool probe_flic(Probe& p) {
    FlicReader* r = KVTFlicOpen(p.candidate.c_str());
    if (!r) return false;
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_FLIC;
    set_type_name(fs, "Flic");
    fs.frame_count = r->frames;
    fs.source_width = r->width;
    fs.source_height = r->height;
    fs.depth = 8;
    // The period code is negative: 1/100000 s; a positive one would be milliseconds.
    if (r->period < 0) {
        fs.source_num = 100000, fs.source_den = static_cast<uint32_t>(-static_cast<int64_t>(r->period));
    } else {
        fs.source_num = 1000, fs.source_den = static_cast<uint32_t>(r->period);
    }
    char name[sizeof(FlicReader::name)];
    set_file_name(fs, KVTFlicGetName(r, name));
    p.state.reader = std::make_unique<FlicInput>(r);
    return true;
}

}  // namespace fw::input
