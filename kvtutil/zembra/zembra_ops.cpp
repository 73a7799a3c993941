// The destination buffer, decoding the current frame, and moving between
// frames.
#include "kvtutil/zembra/zembra_record.h"

using namespace fw::zembra;

// Any earlier attachment is cleared first, so a failed call leaves no buffer attached and
// ZembDecodeFrame then skips the picture. Returns 1 when the buffer is attached, 0 otherwise.
FW_API uint32_t ZembAttachBuffer(ZembMovie* movie, uint32_t left, uint32_t top, uint32_t pitch,
                                 uint32_t height, void* buffer, uint32_t flags) FW_NOEXCEPT {
    if (!movie) return 0;
    ZembRecord& r = *record_of(movie);
    r.attached = false;
    r.dest = Destination{};
    if (!buffer) return 0;
    // The whole picture must land inside the buffer.
    if (uint64_t{left} + r.pub.width > pitch || uint64_t{top} + r.pub.height > height) return 0;
    auto* base = static_cast<uint8_t*>(buffer);
    const auto stride = static_cast<intptr_t>(pitch);
    if (flags & 1) {
        r.dest.line0 = base + static_cast<intptr_t>(height - top - 1) * stride + left;
        r.dest.step = -stride;
    } else {
        r.dest.line0 = base + static_cast<intptr_t>(top) * stride + left;
        r.dest.step = stride;
    }
    r.attached = true;
    return 1;
}

// Returns 1 when the frame's chunks were damaged or its picture bitstream ran out, and 0 otherwise
// or after a read error. With no buffer attached, only the palette bookkeeping below runs.
FW_API uint32_t ZembDecodeFrame(ZembMovie* movie) FW_NOEXCEPT {
    if (!movie) return 0;
    ZembRecord& r = *record_of(movie);
    if (r.pub.read_error) return 0;
    uint32_t result = r.frame.damaged ? 1 : 0;
    if (r.attached && !r.frame.damaged) {
        const auto bits = r.frame.data.subspan(r.frame.picture);
        if (!decode_picture(r, bits)) result = 1;
    }
    // Records that the current frame's new palette has been handed out, even when no picture was
    // decoded.
    if (r.pub.new_palette) r.palette_handed_out = r.pub.current_frame;
    return result;
}

FW_API uint32_t ZembAdvance(ZembMovie* movie) FW_NOEXCEPT {
    if (!movie) return 0;
    ZembRecord& r = *record_of(movie);
    if (r.pub.read_error) {
        ++r.pub.current_frame;  // after a failed read, advancing only counts
        return 0;
    }
    // The index is widened to 64 bits so that current_frame 0xFFFFFFFF plus 1 does not wrap to 0.
    // go_to_frame resolves the wrap-around.
    go_to_frame(r, uint64_t{r.pub.current_frame} + 1);
    return 0;
}

FW_API uint32_t ZembSeek(ZembMovie* movie, uint32_t frame) FW_NOEXCEPT {
    if (!movie) return 0;
    ZembRecord& r = *record_of(movie);
    if (r.pub.read_error) return 0;
    // Frame numbers here start at 1, and 0 is treated like 1: 0 and 1 both mean index 0, and 5
    // means index 4. Seeking to the current index does nothing.
    const uint32_t k = frame ? frame - 1 : 0;
    if (k != r.pub.current_frame) seek_to_frame(r, k);
    return 0;
}
