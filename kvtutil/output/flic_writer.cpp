// The KVTOFlic family: 8-bit FLC animations, each frame coded against the
// previous one, closed by a ring frame back to the first picture so that
// playback can loop.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "flic_chunks.h"
#include "kvt_output.h"
#include "kvt_strings.h"
#include "output_file.h"

using fw::output::OutputFile;
namespace flic = fw::output::flic;

// previous is the picture last written, all zero before the first frame. first is the first
// picture, kept for the closing ring frame. frame2_offset is the file size right after the first
// frame. palette is the last palette passed in, all zero at the start.
struct FlicWriter {
    OutputFile file;
    uint32_t width = 0, height = 0;
    bool error = false;
    uint32_t frames = 0;
    std::vector<uint8_t> previous, first;
    uint64_t frame2_offset = 0;
    std::array<uint8_t, 768> palette{};
};

namespace {

void set16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void set32(uint8_t* p, uint32_t v) {
    set16(p, v & 0xFFFF);
    set16(p + 2, v >> 16);
}

// The chunk header is a 32-bit size that counts its own 6 bytes, then the 16-bit type.
void append_chunk(std::vector<uint8_t>& frame, uint16_t type, std::span<const uint8_t> data) {
    uint8_t head[6];
    set32(head, static_cast<uint32_t>(data.size() + 6));
    set16(head + 4, type);
    frame.insert(frame.end(), head, head + 6);
    frame.insert(frame.end(), data.begin(), data.end());
}

// The picture chunk of a frame, in the first form that stays below the size
// of the picture itself; none when the picture did not change.
void append_picture(FlicWriter& w, std::span<const uint8_t> picture, bool first_frame,
                    std::vector<uint8_t>& frame, uint16_t& chunks) {
    const size_t n = size_t{w.width} * w.height;
    // An unchanged picture leaves the frame with no picture chunk.
    if (!first_frame && std::equal(picture.begin(), picture.end(), w.previous.begin())) return;
    flic::Bytes data;
    ++chunks;
    // A 320x200 picture tries the byte delta, any other size the word delta. If that fails, or on
    // the first frame, the byte run is tried, and last the raw copy, which has no size limit.
    if (!first_frame) {
        const bool vga = w.width == 320 && w.height == 200;
        if (vga ? flic::byte_delta(picture, w.previous, w.width, w.height, n, data)
                : flic::word_delta(picture, w.previous, w.width, w.height, n, data)) {
            append_chunk(frame, vga ? flic::kByteDelta : flic::kWordDelta, data);
            return;
        }
    }
    if (flic::byte_run(picture, w.width, w.height, n, data))
        append_chunk(frame, flic::kByteRun, data);
    else
        append_chunk(frame, flic::kCopy, picture);
}

bool write_frame(FlicWriter& w, std::span<const uint8_t> picture, const uint8_t* palette) {
    // The 16-byte frame header is reserved here and filled in once the chunks are known: frame
    // size, frame type 0xF1FA and chunk count.
    std::vector<uint8_t> frame(16, 0);
    uint16_t chunks = 0;
    const bool first_frame = w.frames == 0;
    if (palette) {
        const std::span<const uint8_t, 768> pal(palette, 768);
        // The first frame writes all 256 colours; later frames write only the changed ones, or
        // none. The palette is kept either way for the next comparison.
        const flic::Bytes colours = flic::colour_data(pal, w.palette, first_frame);
        if (!colours.empty()) {
            append_chunk(frame, flic::kColour256, colours);
            ++chunks;
        }
        std::copy(pal.begin(), pal.end(), w.palette.begin());
    }
    append_picture(w, picture, first_frame, frame, chunks);
    set32(frame.data(), static_cast<uint32_t>(frame.size()));
    set16(frame.data() + 4, 0xF1FA);
    set16(frame.data() + 6, chunks);
    if (frame.size() > 0xFFFFFFFFu || !w.file.write(frame)) return false;
    if (first_frame) {
        w.first.assign(picture.begin(), picture.end());
        // The file size after the first frame is where the second frame starts; the header records
        // it on close.
        w.frame2_offset = w.file.size();
    }
    std::copy(picture.begin(), picture.end(), w.previous.begin());
    ++w.frames;
    return true;
}

}  // namespace

FW_API FlicWriter* KVTOFlicCreate(const char* name, uint32_t width, uint32_t height,
                                  int32_t period_code) FW_NOEXCEPT try {
    // The width must be even for the word delta, and both sizes must fit the 16-bit header fields.
    if (!name || width == 0 || height == 0 || (width & 1) || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    auto w = std::make_unique<FlicWriter>();
    w->width = width;
    w->height = height;
    w->previous.assign(size_t{width} * height, 0);
    std::string path = name;
    if (!HasExtension(name)) path += ".flc";
    uint8_t header[128] = {};
    // Header layout: type 0xAF12 at 4, width, height, depth 8 and flags 3 at 8 to 14, aspect ratio
    // at 38 and 40. Size, frame count and the second-frame offset are filled in on close.
    set16(header + 4, 0xAF12);
    set16(header + 8, width);
    set16(header + 10, height);
    set16(header + 12, 8);
    set16(header + 14, 3);
    // Periods in 1/100000 s keep their precise value in the creator field;
    // the speed field holds the same period in (negative) milliseconds.
    set32(header + 16, static_cast<uint32_t>(period_code < 0 ? period_code / 100 : period_code));
    // Example: a code of -4000 (40 ms) stores -40 at 16 and -4000 at 26. A positive code is stored
    // as it is, with 0 at 26.
    set32(header + 26, static_cast<uint32_t>(period_code < 0 ? period_code : 0));
    const bool vga = width == 320 && height == 200;
    // 320x200 gets the aspect ratio 6:5, any other size 1:1.
    set16(header + 38, vga ? 6 : 1);
    set16(header + 40, vga ? 5 : 1);
    // The first frame starts right after the 128-byte header.
    set32(header + 80, 128);
    // On failure the unique_ptr deletes the writer, and OutputFile's destructor drops the
    // temporary.
    if (!w->file.create(path) || !w->file.write(header)) return nullptr;
    return w.release();
} catch (...) {
    return nullptr;
}

FW_API uint32_t KVTOFlicPutNext(FlicWriter* w, const uint8_t* picture, const uint8_t* palette) FW_NOEXCEPT
    try {
    // The error is sticky: after a failed frame, every later call returns 0 without writing.
    if (!w || w->error) return 0;
    if (!picture || !write_frame(*w, {picture, size_t{w->width} * w->height}, palette)) {
        w->error = true;
        return 0;
    }
    return 1;
} catch (...) {
    if (w) w->error = true;
    return 0;
}

FW_API uint64_t KVTOFlicClose(FlicWriter* writer) FW_NOEXCEPT {
    // Takes ownership: the writer is deleted on every path, and an unpublished file is dropped by
    // its destructor.
    std::unique_ptr<FlicWriter> w(writer);
    if (!w) return 0;
    // The ring frame takes the last picture back to the first (not counted).
    if (w->error || w->frames == 0 || !write_frame(*w, w->first, nullptr)) {
        // A failed or empty flic is dropped, leaving any older file of that name in place.
        w->file.discard();
        return 0;
    }
    uint8_t header[128];
    // The header written at creation is read back and patched.
    if (!w->file.read_at(0, header)) return 0;
    set32(header, static_cast<uint32_t>(std::min<uint64_t>(w->file.size(), 0xFFFFFFFFu)));
    // Example: ten frames put plus the ring frame give frames 11, stored as 10.
    set16(header + 6, w->frames - 1);
    set32(header + 84, static_cast<uint32_t>(w->frame2_offset));
    const uint64_t size = w->file.size();
    // Sizes over 32 bits and counts over 16 bits fail the close instead of being stored cut.
    if (w->file.size() > 0xFFFFFFFFu || w->frames - 1 > 0xFFFF || !w->file.write_at(0, header) ||
        !w->file.publish())
        return 0;
    return size;
}
