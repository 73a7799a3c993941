// 8-bit delivery: the output palette (the input's own, remapped into the
// palette window, or computed by GFileBestPalette from a palette source)
// and the conversion of each pixel to an index into it.
#include <algorithm>
#include <cstring>

#include "palette/colour_reduction.h"
#include "source_state.h"
#include "system_colours.h"

namespace fw::input {

namespace {

// A palette interval below this makes deliver_indexed compute palettes even for an 8-bit input
// that has no palette file and palette mode 0.
constexpr uint32_t kFewFramesInterval = 32000;
// After a best-palette call, a countdown above this releases the palette source at once;
// compute_palette opens it again only if the countdown later runs out.
constexpr uint32_t kLastCountdown = 32767;
// Cache entries hold the palette index plus 256, so 0 can mark a colour not yet searched and index
// 0 is stored as 256.
constexpr uint32_t kCacheFilled = 256;

// Squared difference of two 6-bit values: entry a x 64 + b.
const std::array<uint16_t, 4096>& squares() {
    // Built once, on the first call, and shared by every later nearest_entry search.
    static const std::array<uint16_t, 4096> t = [] {
        std::array<uint16_t, 4096> s{};
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b) s[a * 64 + b] = static_cast<uint16_t>((a - b) * (a - b));
        return s;
    }();
    return t;
}

// Each input index to the nearest entry of the palette window: the distance
// is 256 x the squared colour difference plus the index difference, so equal
// colours keep their index when it lies in the window.
void build_remap(FrameSource& fs) {
    FrameSourceState& st = *fs.state;
    const uint8_t* pal = fs.output_palette;
    const uint8_t* src = st.source_palette.data();
    // A count of at least 1 keeps the window from being empty, so best always ends up inside it.
    const uint32_t first = st.palette_first, count = std::max<uint32_t>(st.palette_count, 1);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t best = first, best_distance = UINT32_MAX;
        // The search begins at the input index's own place in the window, so an identical entry
        // with the same index is met first and ends the loop at distance 0.
        const uint32_t start = i >= first && i - first < count ? i - first : 0;
        for (uint32_t k = 0; k < count && best_distance; ++k) {
            // The position wraps within the window: with first = 16, count = 32 and i = 40, j runs
            // 40 to 47 and then 16 to 39.
            const uint32_t j = first + (start + k) % count;
            // A window reaching past 255 has its excess positions skipped.
            if (j > 255) continue;
            const uint8_t* a = pal + size_t{j} * 3;
            const uint8_t* b = src + size_t{i} * 3;
            const int32_t dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
            // The colour term is multiplied by 256, so the index difference (at most 255) only
            // separates entries with equal colour distance.
            const uint32_t d = 256u * static_cast<uint32_t>(dr * dr + dg * dg + db * db) +
                               static_cast<uint32_t>(i > j ? i - j : j - i);
            if (d < best_distance) best_distance = d, best = j;
        }
        st.remap[i] = static_cast<uint8_t>(best);
    }
    st.remap_valid = true;
}

// The window entry nearest an 18-bit colour (6-bit components).
uint8_t nearest_entry(const FrameSource& fs, uint32_t index) {
    const FrameSourceState& st = *fs.state;
    const auto& sq = squares();
    // The colour index packs red in bits 12 to 17, green in 6 to 11 and blue in 0 to 5.
    const uint32_t r = (index >> 12) & 63, g = (index >> 6) & 63, b = index & 63;
    const uint32_t first = std::min<uint32_t>(st.palette_first, 255);
    const uint32_t end = std::min<uint32_t>(first + std::max<uint32_t>(st.palette_count, 1), 256);
    uint32_t best = first, best_distance = UINT32_MAX;
    for (uint32_t j = first; j < end && best_distance; ++j) {
        const uint8_t* c = fs.output_palette + size_t{j} * 3;
        // Palette bytes are shifted right by 2 to become 6-bit values, the range the squares table
        // covers.
        const uint32_t d = sq[r * 64 + (c[0] >> 2)] + sq[g * 64 + (c[1] >> 2)] + sq[b * 64 + (c[2] >> 2)];
        if (d < best_distance) best_distance = d, best = j;
    }
    return static_cast<uint8_t>(best);
}

// Turns one pixel into the 18-bit index used by the cache and by nearest_entry.
uint32_t pixel_colour(const uint8_t* row, size_t x, uint32_t depth) {
    switch (depth) {
        case 16: {
            const uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
            // The 5-bit components of a 1-5-5-5 pixel are doubled into 6 bits: for example 0x7FFF
            // gives 62 for each of red, green and blue.
            return (((v >> 10) & 31) << 13) | (((v >> 5) & 31) << 7) | ((v & 31) << 1);
        }
        case 24:
            // The bytes are stored blue, green, red, and they are passed in as red, green, blue.
            return palette::colour_index(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        default:
            // Depth 32 uses the same byte order as depth 24, with a 4-byte step per pixel.
            return palette::colour_index(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
    }
}

// High-colour pixels through the colour cache: one search per distinct colour
// until the palette changes.
void convert_cached(FrameSource& fs, const CurrentFrame& f, uint8_t* dest) {
    std::vector<uint16_t>& cache = fs.state->colour_cache;
    const uint8_t* in = f.pixels;
    for (uint32_t y = 0; y < fs.copy_height; ++y, in += f.pitch, dest += fs.output_pitch) {
        for (uint32_t x = 0; x < fs.copy_width; ++x) {
            const uint32_t c = pixel_colour(in, x, f.depth);
            // A colour is searched only the first time it appears; later pixels of that colour
            // read the stored entry.
            if (!cache[c]) cache[c] = static_cast<uint16_t>(nearest_entry(fs, c) + kCacheFilled);
            dest[x] = static_cast<uint8_t>(cache[c] - kCacheFilled);
        }
    }
}

// 8-bit pixels through the remap table, or copied when the palette is the
// input's own.
void convert_indexed(FrameSource& fs, const CurrentFrame& f, uint8_t* dest, bool plain) {
    const uint8_t* in = f.pixels;
    for (uint32_t y = 0; y < fs.copy_height; ++y, in += f.pitch, dest += fs.output_pitch) {
        if (plain) {
            std::memcpy(dest, in, fs.copy_width);
            continue;
        }
        for (uint32_t x = 0; x < fs.copy_width; ++x) dest[x] = fs.state->remap[in[x]];
    }
}

// There are three ways to open it: a palette file for a list gets fixed arguments; any other
// palette file gets this record's rates and palette window; with no palette file, this input is
// opened again with the same scale, crop, output size and 1-based frame range.
bool open_palette_source(FrameSource& fs) {
    FrameSourceState& st = *fs.state;
    FrameSource* ps = nullptr;
    const bool from_file = !st.palette_file.empty();
    if (from_file && fs.kind == FRAME_SOURCE_LIST) {
        ps = GFileOpen(st.palette_file.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65536, 0, 256, 0, 2, 2,
                       nullptr, "Analyzing colors in", st.callback);
    } else if (from_file) {
        ps = GFileOpen(st.palette_file.c_str(), 1, st.requested_force_num, st.requested_force_den,
                       st.requested_adjust_num, st.requested_adjust_den, 0, 0, 0, 0, 0, 0, 0, 0,
                       st.palette_interval, st.initial_first, st.initial_count, 0, st.system_colours, 2,
                       nullptr, "Analyzing colors in", st.callback);
    } else {
        ps = GFileOpen(fs.file_name, fs.open_flags, st.requested_force_num, st.requested_force_den,
                       st.requested_adjust_num, st.requested_adjust_den, fs.requested_scale_width,
                       fs.requested_scale_height, fs.requested_crop_x, fs.requested_crop_y, fs.output_width,
                       fs.output_height, st.first_frame + 1, st.first_frame + fs.frame_count,
                       st.palette_interval, st.initial_first, st.initial_count, 0, st.system_colours,
                       st.halftone, nullptr, "Analyzing colors in", st.callback);
    }
    if (!ps) {
        send(fs, "Error opening palette graphics file.", MESSAGE_ERROR);
        return false;
    }
    // palette_source now owns the opened source, and resetting it closes the source.
    st.palette_source.reset(ps);
    st.palette_from_file = from_file;
    return true;
}

// Consecutive palettes use windows shifted by the rotation count.
void rotate_window(FrameSource& fs) {
    FrameSourceState& st = *fs.state;
    // Lists, and windows that still span the whole initial count, are never rotated.
    if (fs.kind == FRAME_SOURCE_LIST || st.palette_count == st.initial_count) return;
    FrameSourceState& ps = *st.palette_source->state;
    // The window's start alternates: every second palette is shifted by the rotation count.
    st.palette_first = st.initial_first + (st.rotation_toggle ? st.rotation : 0);
    ps.palette_first = st.palette_first;
    ps.palette_count = st.palette_count;
    st.rotation_toggle = !st.rotation_toggle;
}

// A new output palette; false when stopped or the palette source failed.
bool compute_palette(FrameSource& fs, bool& changed) {
    FrameSourceState& st = *fs.state;
    const uint8_t* src = st.source_palette.data();
    // On the first frame the whole input palette is taken. Later frames refresh only the entries
    // outside the initial window, which keeps the previous output colours inside it.
    if (fs.frames_read == 1) {
        std::memcpy(fs.output_palette, src, 768);
    } else {
        // For example, initial_first 16 with count 224 refreshes entries 0 to 15 and 240 to 255
        // from the input.
        const uint32_t end = std::min<uint32_t>(st.initial_first + st.initial_count, 256);
        std::memcpy(fs.output_palette, src, size_t{std::min<uint32_t>(st.initial_first, 256)} * 3);
        std::memcpy(fs.output_palette + size_t{end} * 3, src + size_t{end} * 3, size_t{256 - end} * 3);
    }
    if (st.system_colours == 1) put_system_colours(fs.output_palette);
    fs.new_palette = 1;
    if (!st.palette_source && !open_palette_source(fs)) return false;
    // This copy is used afterwards to tell whether the window's colours really changed.
    std::array<uint8_t, 768> kept;
    std::memcpy(kept.data(), fs.output_palette, 768);
    rotate_window(fs);
    const Filters neutral{};
    // A palette read from a separate file is computed without this input's filters.
    const Filters& f = st.palette_from_file ? neutral : st.filters;
    const uint32_t n = GFileBestPalette(st.palette_source.get(), fs.output_palette, fs.output,
                                        fs.output_width, fs.output_height, fs.output_pitch, fs.destination_x,
                                        fs.destination_y, fs.right_pad, fs.bottom_pad, f.denoise, f.smooth,
                                        f.contrast, f.brightness, f.gamma, f.black_clamp);
    // A result of 0 means failure, and the source is dropped so that a later call would open it
    // again.
    if (n == 0) {
        st.palette_source.reset();
        return false;
    }
    // The palette covers n frames, so the next n - 1 deliveries reuse it.
    st.palette_countdown = n - 1;
    if (st.palette_countdown > kLastCountdown) st.palette_source.reset();
    const uint32_t first = std::min<uint32_t>(st.palette_first, 256);
    const uint32_t count = std::min<uint32_t>(st.palette_count, 256 - first);
    // Only entries inside the clamped window count toward a change; entries outside it do not set
    // changed.
    if (std::memcmp(kept.data() + size_t{first} * 3, fs.output_palette + size_t{first} * 3,
                    size_t{count} * 3) != 0)
        changed = true;
    return true;
}

}  // namespace

bool deliver_indexed(FrameSource& fs, uint8_t* dest, bool changed) {
    FrameSourceState& st = *fs.state;
    const CurrentFrame& f = st.frame;
    // Palettes are computed when there is a palette file, a nonzero mode, a high-colour frame or a
    // short interval; otherwise the input's own palette is used.
    const bool compute = !st.palette_file.empty() || st.palette_mode != 0 || fs.current_depth > 8 ||
                         st.palette_interval < kFewFramesInterval;
    if (compute) {
        if (st.palette_countdown == 0) {
            if (!compute_palette(fs, changed)) return false;
        } else {
            --st.palette_countdown;
        }
        // High-colour frames bypass the remap, and marking it invalid forces a rebuild once 8-bit
        // frames return.
        if (f.depth > 8) {
            st.remap_valid = false;
            if (st.colour_cache.empty()) st.colour_cache.assign(palette::kHistogramSize, 0);
            // A new palette makes the cached indices stale, so every slot is reset to the empty
            // marker.
            if (changed) std::fill(st.colour_cache.begin(), st.colour_cache.end(), 0);
            convert_cached(fs, f, dest);
            return true;
        }
    } else {
        std::memcpy(fs.output_palette, st.source_palette.data(), 768);
    }
    // The copy is plain only when the output palette is the input's own, unchanged, across the
    // full 256-entry window.
    const bool plain = !compute && st.system_colours != 1 && st.palette_first == 0 && st.palette_count == 256;
    if (!plain && (changed || !st.remap_valid)) {
        if (st.system_colours == 1) put_system_colours(fs.output_palette);
        // The emptied cache is allocated afresh with zeroed slots on the next high-colour frame.
        st.colour_cache.clear();
        build_remap(fs);
    }
    convert_indexed(fs, f, dest, plain);
    return true;
}

}  // namespace fw::input
