// Moving between frames: which frame an index stands for, reading its data
// (from memory or streamed) and preparing it (palette chunk, sound chunk
// positions, start of the picture).
#include <cstring>

#include "kvtutil/zembra/zembra_record.h"

namespace fw::zembra {
namespace {

// The frame's data, or an empty span with the read-error flag set.
std::span<const uint8_t> load_frame(ZembRecord& r, uint32_t k) {
    const uint32_t size = r.sizes[k];
    const uint64_t offset = r.offsets[k];
    if (r.whole) {
        const uint64_t at = offset - r.first_frame;
        if (at + size > r.whole_valid) {
            r.pub.read_error = 1;
            return {};
        }
        return {r.whole.data() + at, size};
    }
    r.pub.frame_size = size;
    if (uint64_t{size} + kSpareBytes > r.frame_buffer.size()) {
        r.pub.read_error = 1;  // only a frame reaching past the end of the file is this large
        return {};
    }
    if (r.file.position != offset) stream_seek(r.file, offset);
    if (!stream_read(r.file, r.frame_buffer.data(), size)) {
        r.pub.read_error = 1;
        return {};
    }
    return {r.frame_buffer.data(), size};
}

// Palette chunk, then the sound chunks in track order; the picture takes
// the rest. A chunk that does not fit marks the frame damaged.
void prepare_frame(ZembRecord& r, uint32_t k) {
    FrameLayout& f = r.frame;
    f.sound.fill(kNone);
    f.picture = static_cast<uint32_t>(f.data.size());
    f.damaged = false;
    r.pub.new_palette = 0;
    const uint8_t type = r.types[k];
    const auto data = f.data;
    size_t pos = 0;
    if (type & 1) {
        const size_t length = data.empty() ? 0 : size_t{data[0]} * 4;
        if (length == 0 || length > data.size()) {
            f.damaged = true;
            return;
        }
        apply_palette_codes(data.subspan(1, length - 1), r.pub.palette);
        r.pub.new_palette = r.palette_handed_out == k ? 0 : 1;
        pos = length;
    }
    for (uint32_t t = 0; t < kTracks; ++t) {
        if (!(type >> (t + 1) & 1)) continue;
        if (data.size() - pos < 4) {
            f.damaged = true;
            return;
        }
        const uint32_t length = get_u32(data.data() + pos);
        if (length < 4 || length > data.size() - pos) {
            f.damaged = true;
            return;
        }
        f.sound[t] = static_cast<uint32_t>(pos);
        pos += length;
    }
    f.picture = static_cast<uint32_t>(pos);
}

}  // namespace

void go_to_frame(ZembRecord& r, uint64_t k) {
    const uint32_t n = r.pub.frames;
    const bool ring = r.pub.flags & ZEMB_RING_FRAME;
    if (k >= n && !(ring && k == n)) k = ring ? 1 : 0;
    // Frame 0 builds its palette from black; the step from the ring frame to
    // frame 1 keeps the palette.
    if (k == 0) std::memset(r.pub.palette, 0, sizeof r.pub.palette);
    const auto index = static_cast<uint32_t>(k);
    r.pub.current_frame = index;
    r.frame = FrameLayout{};
    r.frame.sound.fill(kNone);
    r.pub.new_palette = 0;
    if (r.pub.read_error) return;
    r.frame.data = load_frame(r, index);
    if (r.pub.read_error) {
        r.frame.data = {};
        return;
    }
    prepare_frame(r, index);
}

}  // namespace fw::zembra
