// Delivering frames: the frame-rate conversion reads the source frames each
// output frame needs, the current frame is converted to the delivered form
// (32-bit pixels, or 8-bit indices into the output palette) and its crop
// window copied into the output picture.
#include <algorithm>
#include <cstring>
#include <new>

#include "geometry.h"
#include "source_state.h"

namespace fw::input {

namespace {

// frames x adjust_num x force_den / (force_num x adjust_den), with a 128-bit product; 100 frames
// with adjust 1/1 and force 25/30 give 120. A zero denominator gives 0.
uint64_t scaled_count(const FrameSource& fs, uint64_t frames) {
    const unsigned __int128 num = static_cast<unsigned __int128>(frames) * fs.adjust_num * fs.force_den;
    const uint64_t den = uint64_t{fs.force_num} * fs.adjust_den;
    return den ? static_cast<uint64_t>(num / den) : 0;
}

ReadResult read_source_frame(FrameSource& fs, bool first_of_pass) {
    FrameSourceState& st = *fs.state;
    // List sources are taken as read: no crop clearing, no filtering and no current_depth update
    // here.
    if (fs.kind == FRAME_SOURCE_LIST) {
        const ReadResult r = st.reader->read(fs, st.frame, first_of_pass);
        if (r == ReadResult::failed) return r;
        // A failed read counts no frame; end_reached follows frames_read against frame_count.
        ++fs.frames_read;
        fs.end_reached = fs.frames_read >= fs.frame_count ? 1 : 0;
        return r;
    }
    // Readers leave the whole picture; the crop window lies in the scaled
    // picture and is found after the filters.
    const uint32_t crop_x = fs.crop_x, crop_y = fs.crop_y;
    // Cleared only for the read itself and restored before any early return.
    fs.crop_x = fs.crop_y = 0;
    const ReadResult r = st.reader->read(fs, st.frame, first_of_pass);
    fs.crop_x = crop_x, fs.crop_y = crop_y;
    if (r == ReadResult::failed) return r;
    if (!st.frame.reuse_output) filter_source_frame(fs);
    fs.current_depth = st.frame.depth;
    ++fs.frames_read;
    fs.end_reached = fs.frames_read >= fs.frame_count ? 1 : 0;
    return r;
}

bool ensure_output(FrameSource& fs) {
    FrameSourceState& st = *fs.state;
    if (!st.output.empty()) return true;
    // Rows are rounded up to a multiple of 4 (241 becomes 244); the buffer is made once,
    // zero-filled, and kept for later frames.
    const size_t rows = (size_t{fs.output_height} + 3) & ~size_t{3};
    try {
        st.output.assign(size_t{fs.output_pitch} * rows, 0);
    } catch (const std::bad_alloc&) {
        send(fs, "Out of memory", MESSAGE_ERROR);
        return false;
    }
    fs.output = st.output.data();
    return true;
}

// ---- Row converters to 32-bit pixels --------------------------------------------

void row_from_8(const uint8_t* in, uint32_t* out, uint32_t n, const uint8_t* palette) {
    for (uint32_t x = 0; x < n; ++x) {
        // Palette entries are three bytes, packed with the first byte highest.
        const uint8_t* c = palette + size_t{in[x]} * 3;
        out[x] = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
    }
}

void row_from_16(const uint8_t* in, uint32_t* out, uint32_t n) {
    for (uint32_t x = 0; x < n; ++x) {
        const uint32_t v = in[x * 2] | (in[x * 2 + 1] << 8);
        // Little-endian 5-5-5: each five-bit channel moves to the top of its byte and bit 15 is
        // dropped; 0x7FFF gives 0x00F8F8F8.
        out[x] = ((v & 0x7C00) << 9) | ((v & 0x03E0) << 6) | ((v & 0x001F) << 3);
    }
}

void row_from_24(const uint8_t* in, uint32_t* out, uint32_t n) {
    // The first byte of each pixel becomes the lowest.
    for (uint32_t x = 0; x < n; ++x)
        out[x] = in[x * 3] | (in[x * 3 + 1] << 8) | (uint32_t{in[x * 3 + 2]} << 16);
}

void row_from_32(const uint8_t* in, uint32_t* out, uint32_t n, bool alpha) {
    std::memcpy(out, in, size_t{n} * 4);
    if (alpha) return;
    for (uint32_t x = 0; x < n; ++x) out[x] &= 0x00FFFFFF;
}

void copy_true_colour(FrameSource& fs, const CurrentFrame& f, uint8_t* dest) {
    const uint8_t* palette = fs.state->source_palette.data();
    const bool alpha = fs.alpha_wanted != 0;
    const uint8_t* in = f.pixels;
    // Copies copy_height rows of copy_width pixels, stepping the input by the frame's pitch and
    // the output by output_pitch.
    for (uint32_t y = 0; y < fs.copy_height; ++y, in += f.pitch, dest += fs.output_pitch) {
        auto* out = reinterpret_cast<uint32_t*>(dest);
        switch (f.depth) {
            case 8:
                row_from_8(in, out, fs.copy_width, palette);
                break;
            case 16:
                row_from_16(in, out, fs.copy_width);
                break;
            case 24:
                row_from_24(in, out, fs.copy_width);
                break;
            // Any depth other than 8, 16 or 24 is taken as 32-bit.
            default:
                row_from_32(in, out, fs.copy_width, alpha);
                break;
        }
    }
}

bool progress(FrameSource& fs) { return frame_progress(fs, fs.frames_read, MESSAGE_PROGRESS); }

}  // namespace

bool frame_progress(const FrameSource& fs, uint64_t read, uint32_t kind) {
    const FrameSourceState& st = *fs.state;
    if (!st.callback) return true;
    // Both counts are offset by first_frame and scaled; number is the next frame, counted from 1.
    const uint64_t number = scaled_count(fs, read + st.first_frame) + 1;
    const uint64_t total = scaled_count(fs, uint64_t{fs.frame_count} + st.first_frame);
    char text[300];
    std::snprintf(text, sizeof text, "%s frame %llu of %llu...", st.status_text.c_str(),
                  static_cast<unsigned long long>(number), static_cast<unsigned long long>(total));
    // Only a send result of 0 means go on; fetch stops on false.
    return send(fs, text, kind) == 0;
}

void skipping_progress(const FrameSource& fs, uint32_t i) {
    // Numbered from 1; the first call is marked as the first progress message.
    const uint64_t n = output_frames_for(fs, i) + 1;
    send(fs, "Skipping frame " + std::to_string(n) + "...",
         i == 0 ? MESSAGE_PROGRESS_FIRST : MESSAGE_PROGRESS);
}

ReadResult step_source(FrameSource& fs, const Filters& filters) {
    FrameSourceState& st = *fs.state;
    st.filters = filters;
    ReadResult changed = ReadResult::same_palette;
    if (fs.frames_read == 0) {
        changed = read_source_frame(fs, true);
    } else {
        // Later calls read every source frame in turn until frames_read passes the one this output
        // frame needs; if it already has, nothing is read and the last frame is delivered again. A
        // new palette from any of these reads is reported.
        const uint64_t target = source_frame_for(fs, fs.frames_delivered);
        while (!fs.end_reached && fs.frames_read < fs.frame_count && fs.frames_read < target + 1) {
            const ReadResult r = read_source_frame(fs, false);
            if (r == ReadResult::failed) return r;
            if (r == ReadResult::new_palette) changed = r;
        }
    }
    // Only the first read can still hold failed here; the loop returns its own.
    if (changed == ReadResult::failed) return changed;
    ++fs.frames_delivered;
    // end_reached ends up following the output count, overriding what the source reads set.
    fs.end_reached = fs.frames_delivered >= fs.output_frame_count ? 1 : 0;
    return changed;
}

}  // namespace fw::input

using namespace fw::input;

namespace {

uint8_t fetch(FrameSource* fs, const Filters& filters) {
    FrameSourceState& st = *fs->state;
    // Order: progress, step, output buffer, then copy; a stop asked through progress reads
    // nothing.
    if (!progress(*fs)) return 0;
    const ReadResult r = step_source(*fs, filters);
    if (r == ReadResult::failed || !ensure_output(*fs)) return 0;
    const CurrentFrame& f = st.frame;
    // The output already holds this picture; nothing is copied.
    if (f.reuse_output) return 1;
    const uint32_t bytes = fs->true_colour ? 4 : 1;
    // Destination coordinates are held negated: a destination_y of -10 starts the copy 10 rows
    // down.
    uint8_t* dest = fs->output + size_t{static_cast<uint32_t>(-fs->destination_y)} * fs->output_pitch +
                    size_t{static_cast<uint32_t>(-fs->destination_x)} * bytes;
    if (fs->true_colour) {
        copy_true_colour(*fs, f, dest);
        return 1;
    }
    return deliver_indexed(*fs, dest, r == ReadResult::new_palette) ? 1 : 0;
}

}  // namespace

FW_API uint8_t GFileGet(FrameSource* fs, uint32_t denoise, uint32_t smooth, uint32_t contrast,
                        uint32_t brightness, float gamma, uint32_t black_clamp) FW_NOEXCEPT try {
    if (!fs || !fs->state || !fs->state->reader) return 0;
    // Contrast above 128 is clamped to 128; the result is 1 for a delivered frame, else 0.
    const Filters filters{denoise, smooth, std::min<uint32_t>(contrast, 128), brightness, gamma, black_clamp};
    return fetch(fs, filters);
} catch (...) {
    // A reader's buffers could not be had: the fetch ends in order.
    send(*fs, "Out of memory", MESSAGE_ERROR);
    return 0;
}
