// GFileBestPalette: a palette for the coming frames of a palette source. The
// colours of its frames are counted in a histogram of 18-bit colours, reduced
// to the free entries of the palette window, and placed so that the entries
// busy in the picture on show keep similar colours.
#include <algorithm>
#include <cstring>
#include <new>

#include "palette/colour_reduction.h"
#include "source_state.h"
#include "system_colours.h"

namespace fw::input {

namespace {

using palette::colour_index;
using palette::Rgb;

// Returned in place of a frame count when the source ends or fails while frames are being counted
// for the palette.
constexpr uint32_t kSourceEnded = 0x10000;
// With this palette_mode, a palette change after the first frame ends the interval early, so one
// histogram never mixes frames from before and after the change.
constexpr uint32_t kNewOnChanges = 2;
// With this system_colours setting, no entries are reserved and the whole window is free for frame
// colours.
constexpr uint32_t kNeverSystemColours = 2;
// At or above this interval, and with palette_mode 0 and a source of 8 bits or fewer, no histogram
// is built and the source's own palette is copied.
constexpr uint32_t kFewFramesInterval = 32000;

// Counts the pixels of the palette source's crop window, and the rest of its
// output picture (borders and pads) as black.
void count_frame(const FrameSource& ps, std::vector<uint64_t>& histogram) {
    const CurrentFrame& f = ps.state->frame;
    const uint8_t* pal = ps.state->source_palette.data();
    const uint64_t copied = uint64_t{ps.copy_width} * ps.copy_height;
    // Output pixels outside the copied area are added to entry 0. The min keeps the subtraction
    // from wrapping when the copy is larger than the output. For example, output 320x240 (76800)
    // with copy 300x200 (60000) adds 16800.
    histogram[0] += uint64_t{ps.output_width} * ps.output_height -
                    std::min<uint64_t>(copied, uint64_t{ps.output_width} * ps.output_height);
    // A reused frame adds only those border counts, because there are no new pixels to read.
    if (f.reuse_output || !f.pixels) return;
    for (uint32_t y = 0; y < ps.copy_height; ++y) {
        // The cast keeps the product signed, since the pitch is negative for bottom-up pictures.
        const uint8_t* row = f.pixels + static_cast<ptrdiff_t>(y) * f.pitch;
        for (size_t x = 0; x < ps.copy_width; ++x) {
            uint32_t index = 0;
            switch (f.depth) {
                case 8: {
                    const uint8_t* c = pal + size_t{row[x]} * 3;
                    index = colour_index(c[0], c[1], c[2]);
                    break;
                }
                case 16: {
                    const uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
                    // Each 5-bit field of a 5-5-5 pixel is shifted into a 6-bit slot with its low
                    // bit zero: red from bit 13, green from bit 7, blue from bit 1. For example,
                    // 0x7FFF gives 0x3EFBE.
                    index = (((v >> 10) & 31) << 13) | (((v >> 5) & 31) << 7) | ((v & 31) << 1);
                    break;
                }
                case 24:
                    // 24-bit pixels are stored blue, green, red, so the bytes are passed in
                    // reverse.
                    index = colour_index(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                    break;
                // Any other depth is read as 4-byte blue-green-red-x pixels.
                default:
                    index = colour_index(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
                    break;
            }
            ++histogram[index];
        }
    }
}

struct Window {
    uint32_t first = 0, count = 0;  // the palette source's window
    uint32_t lead = 0, tail = 0;    // entries taken by system colours at either end
    uint32_t free_first() const { return first + lead; }
    uint32_t free_count() const { return count - lead - tail; }
};

Window window_of(const FrameSource& ps) {
    const FrameSourceState& st = *ps.state;
    Window w;
    w.first = std::min<uint32_t>(st.palette_first, 255);
    w.count = std::min<uint32_t>(std::max<uint32_t>(st.palette_count, 1), 256 - w.first);
    if (st.system_colours != kNeverSystemColours) {
        // System colours fill entries 0 to 9 and 246 to 255. For example, window 0/256 gives lead
        // 10 and tail 10, leaving 236 free entries from 10. Window 100/56 gives neither.
        w.lead = std::min(w.first < 10 ? 10 - w.first : 0, w.count);
        const uint32_t end = w.first + w.count;
        // The tail is capped at count - lead so free_count cannot wrap. For example, first 5 and
        // count 3 give lead 3, tail 0 and free 0.
        w.tail = std::min(end > 246 ? end - 246 : 0, w.count - w.lead);
    }
    return w;
}

// The system colours go into the palette and their colours out of the
// histogram: the other entries need not repeat them.
void reserve_system_colours(uint8_t* palette, std::vector<uint64_t>& histogram) {
    put_system_colours(palette);
    for (size_t i = 0; i < 10; ++i) {
        histogram[colour_index(kSystemLow[i * 3], kSystemLow[i * 3 + 1], kSystemLow[i * 3 + 2])] = 0;
        histogram[colour_index(kSystemHigh[i * 3], kSystemHigh[i * 3 + 1], kSystemHigh[i * 3 + 2])] = 0;
    }
}

// Counts how many pixels of the 8-bit picture on show use each entry. A null picture gives all
// zeros.
std::array<uint32_t, 256> usage_of(const uint8_t* picture, uint32_t width, uint32_t height, uint32_t pitch) {
    std::array<uint32_t, 256> usage{};
    if (!picture) return usage;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) ++usage[picture[size_t{y} * pitch + x]];
    return usage;
}

struct Analysis {
    uint32_t result = 0;  // frames counted, kSourceEnded, or 0 when stopped
    bool stopped = false;
};

// Steps 1 to 3: the frames up to the palette interval into the histogram.
Analysis analyse(FrameSource& ps, const Filters& filters, std::vector<uint64_t>& histogram) {
    FrameSourceState& st = *ps.state;
    Analysis a;
    for (uint32_t i = 0; i < st.palette_interval; ++i) {
        // A frame read ahead but not yet counted is left out of the progress count.
        const uint64_t read = ps.frames_read - (st.palette_pending ? 1 : 0);
        if (!frame_progress(ps, read, i == 0 ? MESSAGE_PROGRESS_FIRST : MESSAGE_PROGRESS)) {
            a.stopped = true;
            return a;
        }
        bool changed = false;
        // A frame read ahead by an earlier call is taken first, with its own change flag, instead
        // of reading a new one.
        if (st.palette_pending) {
            st.palette_pending = false;
            changed = st.pending_changed;
        } else {
            const ReadResult r = step_source(ps, filters);
            if (r == ReadResult::failed) {
                a.result = kSourceEnded;
                break;
            }
            changed = r == ReadResult::new_palette;
        }
        // The changed frame is left pending, so the next call starts with it and its palette.
        if (st.palette_mode == kNewOnChanges && i > 0 && changed) {
            st.palette_pending = true;
            st.pending_changed = true;
            break;
        }
        count_frame(ps, histogram);
        a.result = i + 1;
        // The end is checked after counting, so the last frame still counts.
        if (ps.end_reached) {
            a.result = kSourceEnded;
            break;
        }
    }
    return a;
}

std::vector<palette::ColourCount> distinct_colours(const std::vector<uint64_t>& histogram) {
    std::vector<palette::ColourCount> colours;
    for (uint32_t i = 0; i < palette::kHistogramSize; ++i)
        if (histogram[i]) colours.push_back({i, histogram[i]});
    return colours;
}

uint32_t best_palette(FrameSource& ps, uint8_t* out, const uint8_t* picture, uint32_t width, uint32_t height,
                      uint32_t pitch, const Filters& filters) {
    FrameSourceState& st = *ps.state;
    // Reads one frame ahead and marks it pending; analyse, or the copy branch, then uses it as the
    // first frame.
    if (!st.palette_pending) {
        const ReadResult r = step_source(ps, filters);
        if (r == ReadResult::failed) return 0;
        st.palette_pending = true;
        st.pending_changed = r == ReadResult::new_palette;
    }
    const Window w = window_of(ps);
    const bool histogram_needed =
        st.palette_interval < kFewFramesInterval || st.palette_mode != 0 || ps.current_depth > 8;
    if (!histogram_needed) {
        // The palette file's own colours.
        std::memcpy(out + size_t{w.first} * 3, st.source_palette.data() + size_t{w.first} * 3,
                    size_t{w.count} * 3);
        // system_colours 1 writes the system colours over the copied ones; kNeverSystemColours
        // leaves the copy as it is.
        if (st.system_colours == 1) put_system_colours(out);
        st.palette_pending = false;
        return ps.end_reached ? kSourceEnded : 1;
    }
    std::vector<uint64_t> histogram(palette::kHistogramSize, 0);
    const Analysis a = analyse(ps, filters, histogram);
    if (a.stopped) return 0;
    // Reserving writes the system entries into out before the free entries are read back as
    // current colours below.
    if (st.system_colours != kNeverSystemColours) reserve_system_colours(out, histogram);
    const std::array<uint32_t, 256> usage = usage_of(picture, width, height, pitch);
    const uint32_t n = w.free_count();
    bool first_line = true;
    const std::vector<Rgb> colours =
        palette::reduce_colours(distinct_colours(histogram), n, [&](uint32_t splits) {
            // For example, n = 236 and splits = 118 show 51%. A non-zero answer from send makes
            // the callback return false.
            const std::string text =
                "Reducing the number of colors (" + std::to_string(splits * 100 / n + 1) + "%)...";
            const bool go_on = send(ps, text, first_line ? MESSAGE_PROGRESS_FIRST : MESSAGE_PROGRESS) == 0;
            first_line = false;
            return go_on;
        });
    send(ps, "Minimizing palette changes...", MESSAGE_PROGRESS_FIRST);
    std::vector<Rgb> current(n);
    std::vector<uint32_t> busy(n);
    // place_colours gets the colour each free entry holds now and how many pixels use it, so busy
    // entries can keep similar colours.
    for (uint32_t j = 0; j < n; ++j) {
        const uint8_t* c = out + size_t{w.free_first() + j} * 3;
        current[j] = {c[0], c[1], c[2]};
        busy[j] = usage[w.free_first() + j];
    }
    const std::vector<uint32_t> position = palette::place_colours(colours, current, busy);
    // Each new colour goes to the free entry that place_colours chose for it. If reduce_colours
    // returned fewer than n colours, the remaining entries keep their old values.
    for (size_t k = 0; k < colours.size() && k < n; ++k) {
        uint8_t* c = out + size_t{w.free_first() + position[k]} * 3;
        c[0] = colours[k].r, c[1] = colours[k].g, c[2] = colours[k].b;
    }
    // Returns the number of frames counted, or kSourceEnded.
    return a.result;
}

}  // namespace

}  // namespace fw::input

using namespace fw::input;

FW_API uint32_t GFileBestPalette(FrameSource* ps, uint8_t* palette, const uint8_t* picture, uint32_t width,
                                 uint32_t height, uint32_t pitch, int32_t, int32_t, uint32_t, uint32_t,
                                 uint32_t denoise, uint32_t smooth, uint32_t contrast, uint32_t brightness,
                                 float gamma, uint32_t black_clamp) FW_NOEXCEPT try {
    if (!ps || !ps->state || !ps->state->reader || !palette) return 0;
    // The six unnamed parameters are ignored. Contrast is capped at 128 before filtering.
    const Filters filters{denoise, smooth, std::min<uint32_t>(contrast, 128), brightness, gamma, black_clamp};
    return best_palette(*ps, palette, picture, width, height, pitch, filters);
} catch (...) {
    send(*ps, "Out of memory", MESSAGE_ERROR);
    return 0;
}
