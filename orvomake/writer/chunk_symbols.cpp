// Symbol counting of chunks, mirroring the value coders.
#include "orvomake/writer/chunk_symbols.h"

#include <algorithm>
#include <functional>

namespace fw {

namespace {

// all_of is true for an empty span, so an empty chunk counts no symbols either.
template <typename T>
bool all_zero(std::span<const T> v) {
    return std::all_of(v.begin(), v.end(), [](T x) { return x == 0; });
}

}  // namespace

// Treats each run of equal values as one literal for the first value, then counts the rest of the
// run as repeat symbols 12..15 and leftover literals. Only the low nibble of a value is counted.
void count_type_symbols(std::span<const uint8_t> chunk, uint32_t (&hist)[16]) {
    if (all_zero(chunk)) return;  // flag 1 and a 4-bit value
    size_t i = 0;
    while (i < chunk.size()) {
        const uint8_t v = chunk[i];
        ++hist[v & 15];
        size_t j = i + 1;
        while (j < chunk.size() && chunk[j] == v) ++j;
        // Example: a run of 40 equal values leaves 39 repeats. That is one 32-repeat (7 left), one
        // 4-repeat (3 left) and 3 more literals, so the run counts 4 literals in all.
        size_t left = j - i - 1;
        // Repeats: 32 while more than 32 are left, 12 from 13 on, 8 from 8 on,
        // 4 from 5 on, literals below.
        while (left > 32) {
            ++hist[15];
            left -= 32;
        }
        while (left >= 13) {
            ++hist[14];
            left -= 12;
        }
        if (left >= 8) {
            ++hist[13];
            left -= 8;
        }
        if (left >= 5) {
            ++hist[12];
            left -= 4;
        }
        hist[v & 15] += static_cast<uint32_t>(left);
        i = j;
    }
}

void count_color_symbols(std::span<const uint8_t> chunk, uint32_t (&ctx)[16][16], uint32_t (&low)[16],
                         uint32_t& high) {
    // adjacent_find finds no differing pair when all values are equal, and also for 0 or 1 value.
    const bool repeat =
        std::adjacent_find(chunk.begin(), chunk.end(), std::not_equal_to<uint8_t>()) == chunk.end();
    // A chunk of one repeated value counts only its first value; first(min(1, size)) keeps an
    // empty chunk empty.
    for (uint8_t v : repeat ? chunk.first(std::min<size_t>(1, chunk.size())) : chunk) {
        // Each high nibble is counted in the context of the previous color's high nibble, and
        // `high` carries that context from one chunk to the next.
        ++ctx[high][v >> 4];
        ++low[v & 15];
        high = v >> 4;
    }
}

void count_pattern_symbols(std::span<const uint8_t> chunk, uint32_t (&hist)[16]) {
    for (uint8_t v : chunk) {
        ++hist[v & 15];
        ++hist[v >> 4];
    }
}

void count_offset_symbols(std::span<const int8_t> chunk, uint32_t (&hist)[16]) {
    if (all_zero(chunk)) return;
    // Only the magnitude is counted, so +3 and -3 land in the same bin.
    for (int8_t v : chunk) ++hist[(v < 0 ? -v : v) & 15];
}

void count_run_symbols(std::span<const uint8_t> chunk, uint32_t (&hist)[16]) {
    if (all_zero(chunk)) return;
    for (uint8_t v : chunk) ++hist[v & 15];
}

void count_plane_symbols(const PlaneBundleStore& bundles, PlaneHistograms& hist) {
    hist = PlaneHistograms{};
    auto chunks = [&](Bundle b) { return bundles[b].chunk_ends.size(); };
    for (size_t c = 0; c < chunks(kBundleBlockTypes); ++c)
        count_type_symbols(bundles[kBundleBlockTypes].chunk_bytes(c), hist.block_types);
    for (size_t c = 0; c < chunks(kBundleSubTypes); ++c)
        count_type_symbols(bundles[kBundleSubTypes].chunk_bytes(c), hist.sub_types);
    // The color context starts at 0 for each plane and runs through the color chunks in order. The
    // DC bundles have no histogram and are not counted.
    uint32_t high = 0;
    for (size_t c = 0; c < chunks(kBundleColors); ++c)
        count_color_symbols(bundles[kBundleColors].chunk_bytes(c), hist.color_ctx, hist.colors, high);
    for (size_t c = 0; c < chunks(kBundlePatterns); ++c)
        count_pattern_symbols(bundles[kBundlePatterns].chunk_bytes(c), hist.patterns);
    for (size_t c = 0; c < chunks(kBundleXOffsets); ++c)
        count_offset_symbols(bundles[kBundleXOffsets].chunk_offsets(c), hist.x_offsets);
    for (size_t c = 0; c < chunks(kBundleYOffsets); ++c)
        count_offset_symbols(bundles[kBundleYOffsets].chunk_offsets(c), hist.y_offsets);
    for (size_t c = 0; c < chunks(kBundleRuns); ++c)
        count_run_symbols(bundles[kBundleRuns].chunk_bytes(c), hist.runs);
}

}  // namespace fw
