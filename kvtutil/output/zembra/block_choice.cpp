// Block coding choice: candidates per block, scored by distortion plus lambda
// times estimated bits, greedily from the first block to the last.
#include "kvtutil/output/zembra/block_choice.h"

#include <algorithm>
#include <cstring>

namespace fw::zembra {
namespace {

// Pixels in a 4 by 4 block, stored row by row, so pixel i sits at row i / 4 and column i % 4.
constexpr uint32_t kPixels = 16;

// One way to code a block: its type, its full-block mode, the palette index each pixel would get,
// and its cost in estimated bits and squared error.
struct Candidate {
    uint8_t type = 1;  // 0 mono, 1 full, 2 skip, 3 solid
    FullMode mode = FullMode::kNormal;
    uint8_t px[kPixels]{};
    double bits = 0.0;
    double distortion = 0.0;
};

// The block's wanted colours and its mapped and previous indexes.
struct BlockData {
    // Wanted colour of each pixel, taken from the frame's RGB bytes.
    int32_t rgb[kPixels][3];
    // The frame's mapped index for each pixel; a candidate equal to it is exact.
    uint8_t exact[kPixels];
    // What the reconstruction held at this block before this frame's choice; the skip candidate
    // reuses it.
    uint8_t previous[kPixels];
};

// Sums the squared channel differences between the palette colours of px and the wanted colours
// over all 16 pixels.
double distortion_of(const uint8_t* px, const BlockData& b, const std::array<uint8_t, 768>& pal) {
    int64_t sum = 0;
    for (uint32_t i = 0; i < kPixels; ++i) {
        const uint8_t* c = &pal[px[i] * 3];
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t d = c[k] - b.rgb[i][k];
            sum += d * d;
        }
    }
    return static_cast<double>(sum);
}

uint8_t nearest_of_mean(NearestColour& nearest, const BlockData& b, const uint8_t* members, uint32_t count) {
    int32_t sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < 3; ++k) sum[k] += b.rgb[members[i]][k];
    // Rounds each channel mean to nearest: sums 10 and 11 over a count of 2 give 5 and 6.
    const auto mean = [&](uint32_t k) { return static_cast<uint32_t>((sum[k] + count / 2) / count); };
    return nearest(mean(0), mean(1), mean(2));
}

bool all_equal(const uint8_t* px) {
    return std::all_of(px, px + kPixels, [&](uint8_t p) { return p == px[0]; });
}

// At most two distinct values.
bool two_colours(const uint8_t* px) {
    const uint8_t a = px[0];
    // -1 means no second value has been seen yet.
    int32_t other = -1;
    for (uint32_t i = 0; i < kPixels; ++i) {
        if (px[i] == a) continue;
        if (other >= 0 && px[i] != other) return false;
        other = px[i];
    }
    return true;
}

// Rows 0 and 1 alike, rows 2 and 3 alike (and, for doubled blocks, pixel
// pairs within a row alike).
bool fits_mode(const uint8_t* px, FullMode mode) {
    if (mode == FullMode::kNormal) return true;
    if (std::memcmp(px, px + 4, 4) != 0 || std::memcmp(px + 8, px + 12, 4) != 0) return false;
    if (mode == FullMode::kHalf) return true;
    // Double mode also needs columns 0 and 1, and 2 and 3, equal in rows 0 and 2; rows 1 and 3
    // follow from the row test above.
    return px[0] == px[1] && px[2] == px[3] && px[8] == px[9] && px[10] == px[11];
}

// The full block averaged over the groups the mode repeats.
void reduce_full(NearestColour& nearest, const BlockData& b, FullMode mode, uint8_t* px) {
    // Each group is a column pair over two rows in half mode, or a 2 by 2 square in double mode,
    // and every member gets the nearest colour to the group's mean. Double mode skips odd columns
    // because their pixels already belong to the square of the even column.
    for (uint32_t y = 0; y < 4; y += 2) {
        for (uint32_t x = 0; x < 4; ++x) {
            if (mode == FullMode::kDouble && (x & 1)) continue;
            uint8_t members[4];
            uint32_t n = 0;
            for (uint32_t dy = 0; dy < 2; ++dy) {
                members[n++] = static_cast<uint8_t>((y + dy) * 4 + x);
                if (mode == FullMode::kDouble) members[n++] = static_cast<uint8_t>((y + dy) * 4 + x + 1);
            }
            const uint8_t c = nearest_of_mean(nearest, b, members, n);
            for (uint32_t i = 0; i < n; ++i) px[members[i]] = c;
        }
    }
}

// Two colours: the block split at its mean brightness, each part's mean
// colour, then every pixel to the nearer of the two; once more from there.
void make_mono(NearestColour& nearest, const BlockData& b, uint8_t* px) {
    int32_t luma[kPixels];
    int32_t total = 0;
    for (uint32_t i = 0; i < kPixels; ++i) {
        // Brightness weights red, green and blue as 2:4:1.
        luma[i] = 2 * b.rgb[i][0] + 4 * b.rgb[i][1] + b.rgb[i][2];
        total += luma[i];
    }
    bool bright[kPixels];
    // A pixel is bright when above the block's mean; comparing luma * 16 with the total avoids a
    // division.
    for (uint32_t i = 0; i < kPixels; ++i) bright[i] = luma[i] * static_cast<int32_t>(kPixels) > total;
    const auto& pal = nearest.palette();
    for (int pass = 0; pass < 2; ++pass) {
        uint8_t groups[2][kPixels];
        uint32_t counts[2] = {0, 0};
        for (uint32_t i = 0; i < kPixels; ++i)
            groups[bright[i]][counts[bright[i]]++] = static_cast<uint8_t>(i);
        uint8_t colour[2];
        for (uint32_t g = 0; g < 2; ++g)
            colour[g] = counts[g] ? nearest_of_mean(nearest, b, groups[g], counts[g])
                                  : nearest_of_mean(nearest, b, groups[1 - g], counts[1 - g]);
        for (uint32_t i = 0; i < kPixels; ++i) {
            int32_t d[2] = {0, 0};
            for (uint32_t g = 0; g < 2; ++g) {
                for (uint32_t k = 0; k < 3; ++k) {
                    const int32_t e = pal[colour[g] * 3 + k] - b.rgb[i][k];
                    d[g] += e * e;
                }
            }
            // Ties go to the dark colour, and the new split feeds the second pass.
            bright[i] = d[1] < d[0];
            px[i] = colour[bright[i]];
        }
    }
}

// Solid: the nearest colour to the block's mean, or the block's first mapped
// colour, whichever is closer.
void make_solid(NearestColour& nearest, const BlockData& b, uint8_t* px) {
    uint8_t all[kPixels];
    for (uint32_t i = 0; i < kPixels; ++i) all[i] = static_cast<uint8_t>(i);
    uint8_t best[kPixels];
    // px starts as the colour nearest the block mean and best as the first exact index repeated;
    // best replaces px only when strictly closer.
    std::fill(px, px + kPixels, nearest_of_mean(nearest, b, all, kPixels));
    std::fill(best, best + kPixels, b.exact[0]);
    if (distortion_of(best, b, nearest.palette()) < distortion_of(px, b, nearest.palette()))
        std::memcpy(px, best, kPixels);
}

// The cost of a full block depends on its mode; any type other than 0, 2 or 3 is charged as full.
double bits_of(const Candidate& c, const BlockCosts& costs) {
    switch (c.type) {
        case 0:
            return costs.mono;
        case 2:
            return costs.skip;
        case 3:
            return costs.solid;
        default:
            return c.mode == FullMode::kDouble ? costs.full_double
                   : c.mode == FullMode::kHalf ? costs.full_half
                                               : costs.full;
    }
}

// Candidates of one block; only exact ones when lossless.
uint32_t candidates(NearestColour& nearest, const BlockData& b, const ChoiceSettings& s, Candidate* out) {
    // At most 6 candidates come out in either case (skip, solid, mono, two reduced fulls, exact
    // full), which fits the 8 slots choose_blocks passes.
    uint32_t n = 0;
    auto add = [&](uint8_t type, FullMode mode, const uint8_t* px) {
        // When lossless, a candidate whose pixels differ from the exact indexes is dropped before
        // it takes a slot.
        if (s.lossless && std::memcmp(px, b.exact, kPixels) != 0) return;
        Candidate& c = out[n++];
        c.type = type;
        c.mode = mode;
        std::memcpy(c.px, px, kPixels);
    };
    // Skip repeats the block already in the reconstruction.
    if (s.allow_skip) add(2, FullMode::kNormal, b.previous);
    uint8_t px[kPixels];
    if (s.lossless) {
        if (all_equal(b.exact)) add(3, FullMode::kNormal, b.exact);
        if (two_colours(b.exact)) add(0, FullMode::kNormal, b.exact);
        for (FullMode m : {FullMode::kDouble, FullMode::kHalf})
            if (fits_mode(b.exact, m)) add(1, m, b.exact);
    } else {
        make_solid(nearest, b, px);
        add(3, FullMode::kNormal, px);
        // A block already made of at most two indexes is its own mono candidate; otherwise
        // make_mono builds one.
        if (two_colours(b.exact)) {
            add(0, FullMode::kNormal, b.exact);
        } else {
            make_mono(nearest, b, px);
            add(0, FullMode::kNormal, px);
        }
        for (FullMode m : {FullMode::kDouble, FullMode::kHalf}) {
            // px is reused: each mode rewrites all 16 pixels after add has copied the earlier
            // candidates out.
            reduce_full(nearest, b, m, px);
            add(1, m, px);
        }
    }
    // The exact full block is always added and always passes the lossless test, so every block has
    // at least one candidate.
    add(1, FullMode::kNormal, b.exact);
    return n;
}

// Whether block `c` continues the run `last` without a new type word.
bool continues(const BlockRun& last, const Candidate& c, uint8_t last_solid) {
    // Mono and skip blocks always continue a run of their own type; a full block needs the same
    // mode, and a solid block the same colour as the last solid block.
    if (last.type != c.type) return false;
    if (c.type == 1) return last.mode == c.mode;
    if (c.type == 3) return last_solid == c.px[0];
    return true;
}

}  // namespace

// Copies the first 768 palette bytes, so the span must hold at least that many, and clears the
// cache because its answers belong to the old palette.
void NearestColour::set_palette(std::span<const uint8_t> palette) {
    std::copy_n(palette.begin(), 768, palette_.begin());
    cache_.assign(1u << 18, 0);
}

uint8_t NearestColour::operator()(uint32_t r, uint32_t g, uint32_t b) {
    // The key joins the top 6 bits of each channel into one of 2^18 cells; slots store index + 1,
    // so 0 marks a cell not yet searched. Example: 255, 255, 255 gives key 262143.
    const uint32_t key = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
    uint16_t& slot = cache_[key];
    if (slot) return static_cast<uint8_t>(slot - 1);
    // The search uses the centre of the 6-bit cell.
    const int32_t cr = static_cast<int32_t>(r & ~3u) + 2, cg = static_cast<int32_t>(g & ~3u) + 2,
                  cb = static_cast<int32_t>(b & ~3u) + 2;
    uint32_t best = 0;
    int32_t best_distance = INT32_MAX;
    // The search stops early at a distance of 0; ties keep the lower index.
    for (uint32_t i = 0; i < 256 && best_distance; ++i) {
        const int32_t dr = palette_[i * 3] - cr, dg = palette_[i * 3 + 1] - cg, db = palette_[i * 3 + 2] - cb;
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best_distance) best_distance = d, best = i;
    }
    slot = static_cast<uint16_t>(best + 1);
    return static_cast<uint8_t>(best);
}

// Each indexed entry takes three rgb bytes, so rgb must hold three times indexed.size() bytes.
void map_to_palette(std::span<const uint8_t> rgb, NearestColour& nearest, std::span<uint8_t> indexed) {
    for (size_t i = 0; i < indexed.size(); ++i)
        indexed[i] = nearest(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
}

// Codes the frame in 4 by 4 blocks, left to right and top to bottom, keeping per block the
// candidate with the lowest distortion + lambda * bits and writing its pixels into reconstruction,
// which serves as the previous frame for skip blocks. Columns and rows past the last multiple of 4
// get no block.
FrameChoice choose_blocks(const FrameInput& frame, NearestColour& nearest, const ChoiceSettings& settings,
                          const BlockCosts& costs, std::vector<uint8_t>& reconstruction) {
    const uint32_t w = frame.width;
    const uint32_t per_row = w / 4;
    const uint32_t total = per_row * (frame.height / 4);
    reconstruction.resize(size_t{w} * frame.height);
    FrameChoice result;
    Candidate options[8];
    uint8_t last_solid = 0;
    for (uint32_t block = 0; block < total; ++block) {
        // Example: width 64 gives 16 blocks per row, so block 17 starts at x 4, y 4.
        const uint32_t x0 = block % per_row * 4, y0 = block / per_row * 4;
        BlockData b;
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                const size_t p = size_t{y0 + y} * w + x0 + x;
                const uint32_t i = y * 4 + x;
                for (uint32_t k = 0; k < 3; ++k) b.rgb[i][k] = frame.rgb[p * 3 + k];
                b.exact[i] = frame.indexed[p];
                b.previous[i] = reconstruction[p];
            }
        }
        const uint32_t n = candidates(nearest, b, settings, options);
        const Candidate* best = nullptr;
        double best_score = 0.0;
        for (uint32_t k = 0; k < n; ++k) {
            Candidate& c = options[k];
            c.distortion = distortion_of(c.px, b, nearest.palette());
            c.bits = bits_of(c, costs);
            // A candidate that cannot extend the current run also pays for a new type word, so
            // each block's cost depends on the choices made before it.
            if (result.runs.empty() || !continues(result.runs.back(), c, last_solid))
                c.bits += costs.type_word;
            const double score = c.distortion + settings.lambda * c.bits;
            // Equal scores prefer fewer bits; otherwise the earlier candidate, skip first, stays.
            if (!best || score < best_score || (score == best_score && c.bits < best->bits)) {
                best = &c;
                best_score = score;
            }
        }
        if (!result.runs.empty() && continues(result.runs.back(), *best, last_solid)) {
            ++result.runs.back().count;
        } else {
            result.runs.push_back({best->type, 1, best->mode, {}});
        }
        // The colour of the latest solid block decides whether a later solid block can join its
        // run.
        if (best->type == 3) last_solid = best->px[0];
        result.estimated_bits += best->bits;
        result.distortion += best->distortion;
        for (uint32_t y = 0; y < 4; ++y)
            std::memcpy(&reconstruction[size_t{y0 + y} * w + x0], best->px + y * 4, 4);
    }
    return result;
}

}  // namespace fw::zembra
