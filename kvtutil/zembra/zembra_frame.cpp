// Moving between frames: which frame an index stands for, reading its data
// (from memory or streamed) and preparing it (palette chunk, sound chunk
// positions, start of the picture).
#include <algorithm>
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

uint64_t resolve_index(const ZembRecord& r, uint64_t k) {
    const uint32_t n = r.pub.frames;
    const bool ring = r.pub.flags & ZEMB_RING_FRAME;
    if (k >= n && !(ring && k == n)) k = ring ? 1 : 0;
    return k;
}

// Applies frame j's palette chunk, read on its own (the stream stays put).
bool apply_chunk_of(ZembRecord& r, uint32_t j) {
    uint8_t chunk[255 * 4];
    const uint32_t size = r.sizes[j];
    uint32_t got = 0;
    if (r.whole) {
        const uint64_t at = r.offsets[j] - r.first_frame;
        if (at + size > r.whole_valid) return false;
        got = std::min<uint32_t>(size, sizeof chunk);
        std::memcpy(chunk, r.whole.data() + at, got);
    } else {
        got = file_read_at(r.file, r.offsets[j], chunk, std::min<uint32_t>(size, sizeof chunk));
    }
    const size_t length = got ? size_t{chunk[0]} * 4 : 0;
    if (length == 0 || length > got) return false;
    apply_palette_codes(std::span<const uint8_t>(chunk + 1, length - 1), r.pub.palette);
    return true;
}

// The palette in force when frame k's own chunk is applied: every palette
// chunk of the frames before k, in order, from black. The last palette so
// built is kept, so seeks that move forward continue from it.
void rebuild_palette_before(ZembRecord& r, uint32_t k) {
    uint32_t from = 0;
    std::memset(r.pub.palette, 0, sizeof r.pub.palette);
    if (r.known_palette_frame != kNone && r.known_palette_frame < k) {
        std::memcpy(r.pub.palette, r.known_palette, sizeof r.pub.palette);
        from = r.known_palette_frame + 1;
    }
    for (uint32_t j = from; j < k && j < r.pub.frames; ++j) {
        if (!(r.types[j] & 1)) continue;
        if (!apply_chunk_of(r, j)) break;
        r.known_palette_frame = j;
        std::memcpy(r.known_palette, r.pub.palette, sizeof r.known_palette);
    }
}

}  // namespace

void seek_to_frame(ZembRecord& r, uint64_t k) {
    const auto index = static_cast<uint32_t>(resolve_index(r, k));
    uint8_t shown[sizeof r.pub.palette];
    std::memcpy(shown, r.pub.palette, sizeof shown);
    if (index != 0) rebuild_palette_before(r, index);
    go_to_frame(r, index);
    // A palette that differs from the one shown before the seek is new to
    // the caller, chunk or not.
    if (!r.pub.read_error && std::memcmp(shown, r.pub.palette, sizeof shown) != 0) r.pub.new_palette = 1;
}

void go_to_frame(ZembRecord& r, uint64_t k) {
    k = resolve_index(r, k);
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
