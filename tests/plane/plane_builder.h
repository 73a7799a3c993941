// Test-side plane bitstream builder: blocks are given by their syntax (type,
// bundle values, own bits); the builder lays out the trees, the chunks of each
// bundle and the own bits of every row exactly as a decoder consumes them, and
// paints the picture a correct decoder must produce.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/plane/bitwriter.h"
#include "common/plane/blocks.h"
#include "common/plane/bundles.h"
#include "common/plane/coeffs.h"
#include "common/plane/idct.h"
#include "common/plane/quant.h"
#include "common/plane/quant_tables.h"
#include "common/plane/residue.h"
#include "common/plane/scan_tables.h"
#include "common/plane/trees.h"

namespace fwtest {

// How one tree is described in the bitstream.
struct TreeChoice {
    // Identity writes no table and leaves sym unused; list and merge both use table, and sym is
    // the mapping the decoder must rebuild.
    enum Form { identity, list, merge } form = identity;
    int table = 0;
    std::vector<uint8_t> listed;                                               // list form
    int depth = 0;                                                             // merge form
    uint8_t sym[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // merge form target

    // The expected mapping is taken from fw::tree_from_list, so it matches whatever order the list
    // form gives.
    static TreeChoice make_list(int t, std::vector<uint8_t> values) {
        TreeChoice s;
        s.form = list;
        s.table = t;
        s.listed = std::move(values);
        const fw::Tree tr = fw::tree_from_list(t, s.listed);
        std::copy(tr.sym, tr.sym + 16, s.sym);
        return s;
    }
    // For the merge form the target mapping is given directly and written together with the depth.
    static TreeChoice make_merge(int t, int d, const uint8_t (&target)[16]) {
        TreeChoice s;
        s.form = merge;
        s.table = t;
        s.depth = d;
        std::copy(target, target + 16, s.sym);
        return s;
    }
    // Only non-identity forms copy sym; identity keeps fw::Tree's own sym.
    fw::Tree tree() const {
        fw::Tree t;
        t.table = static_cast<uint8_t>(table);
        if (form != identity) std::copy(sym, sym + 16, t.sym);
        return t;
    }
    // Identity always succeeds; the list and merge writers may fail, and a false result makes
    // finish() give an empty stream.
    bool write(fw::BitWriter& w) const {
        switch (form) {
            case identity:
                fw::write_tree_identity(w);
                return true;
            case list:
                return fw::write_tree_list(w, table, listed);
            case merge:
                return fw::write_tree_merge(w, table, depth, sym);
        }
        // Reached only for a form outside the three values.
        return false;
    }
};

// A run of a RUN block: `len` positions (1 to 16), one color for all of them
// (fill) or one color each.
struct RunPiece {
    // len 1..16 is stored as len - 1 in the run bundle.
    int len;
    bool fill;
    // A fill piece uses colors[0]; any other piece needs len colours.
    std::vector<uint8_t> colors;
};

class PlaneBuilder {
public:
    // Trees in descriptor order: block types, sub-block types, 16 color
    // contexts, colors, patterns, x offsets, y offsets, runs.
    enum TreeSlot {
        kTypes = 0,
        kSubTypes = 1,
        kCtx0 = 2,
        kColors = 18,
        kPatterns,
        kX,
        kY,
        kRuns,
        kTreeCount
    };

    // Only whole 8 by 8 blocks count: w / 8 and h / 8 drop any remainder. Without `ref`, copying
    // blocks leave the expected samples at 0.
    PlaneBuilder(int w, int h, const uint8_t* ref = nullptr)
        : w_(w),
          h_(h),
          bw_(w / 8),
          bh_(h / 8),
          ref_(ref),
          expect_(static_cast<size_t>(w) * h, 0),
          rows_(static_cast<size_t>(h / 8)),
          lower_(static_cast<size_t>(w / 8), 0) {}

    // Each tree starts as identity until the caller replaces it.
    TreeChoice trees[kTreeCount];
    // With 1, every row holding values closes its own chunk.
    int chunk_threshold = 1;  // a chunk closes at a row end once it holds this many values
    bool repeat_any = false;  // use the repeat form for any constant chunk
    bool auto_lower = true;   // announce the lower halves of scaled blocks automatically
    // Set by finish() from the bit count before byte alignment.
    uint64_t bits = 0;        // bits of the last finished plane before padding

    // ---- Blocks, in coding order --------------------------------------------
    void skip() {
        // A skip is a copy from the reference at offset 0.
        begin(fw::kBlockSkip);
        paint_copy(bx_, by_, 0, 0);
        advance(1);
    }
    void motion(int x, int y) {
        // The offsets go to the x and y bundles; the block is copied from the reference moved by
        // them.
        begin(fw::kBlockMotion);
        offsets(x, y);
        paint_copy(bx_, by_, x, y);
        advance(1);
    }
    void fill(uint8_t c) {
        // One value goes to the colour bundle.
        begin(fw::kBlockFill);
        content_fill(c, out(bx_, by_), w_);
        advance(1);
    }
    void pattern(uint8_t c0, uint8_t c1, const uint8_t (&rows)[8]) {
        // Bit x of row y picks c1 over c0; the two colours and 8 row bytes go to their bundles.
        begin(fw::kBlockPattern);
        content_pattern(c0, c1, rows, out(bx_, by_), w_);
        advance(1);
    }
    void raw(const uint8_t* samples) {
        // All 64 samples go to the colour bundle in raster order.
        begin(fw::kBlockRaw);
        content_raw(samples, out(bx_, by_), w_);
        advance(1);
    }
    void run(int p, const std::vector<RunPiece>& runs, int last_color = -1) {
        begin(fw::kBlockRun);
        content_run(p, runs, last_color, out(bx_, by_), w_);
        advance(1);
    }
    // coef[0] is the DC; q the quantiser index.
    void intra(const int16_t (&coef)[64], int q) {
        // The DC is also queued in the intra DC bundle; encoding failures are kept in coded_ok_
        // and reported by finish().
        begin(fw::kBlockIntra);
        content_intra(coef, q, out(bx_, by_), w_);
        advance(1);
    }
    void inter(int x, int y, const int16_t (&coef)[64], int q) {
        begin(fw::kBlockInter);
        // An inter block adds its inverse transform to the motion-copied block, the sum taken
        // modulo 256 by the cast.
        offsets(x, y);
        row().inter_dc.push_back(coef[0]);
        coded_ok_ &= fw::encode_coefficients(own(), coef, q);
        paint_copy(bx_, by_, x, y);
        int32_t o[64];
        transform(coef, fw::quant_tables().inter[q], o);
        uint8_t* d = out(bx_, by_);
        for (int i = 0; i < 64; ++i)
            d[(i / 8) * w_ + i % 8] = static_cast<uint8_t>(d[(i / 8) * w_ + i % 8] + o[i]);
        advance(1);
    }
    // diff: sample differences (each within -255..255); m: the operation count field.
    void residue(int x, int y, const int16_t (&diff)[64], int m) {
        begin(fw::kBlockResidue);
        offsets(x, y);
        // The operation count goes into the row's own bits as a 7-bit field.
        own().put(static_cast<uint32_t>(m), 7);
        coded_ok_ &= fw::encode_residue(own(), diff, m);
        paint_copy(bx_, by_, x, y);
        fw::ResidueOp ops[fw::kMaxResidueOps];
        uint32_t total = 0;
        // trace_residue finds the operations that describe `diff`.
        const int n = fw::trace_residue(diff, ops, total);
        int16_t res[64] = {};
        // Only operations 0..m are applied, so m = 0 applies just the first one and the picture
        // can differ from `diff`.
        for (int i = 0; i < n && i <= m; ++i) res[ops[i].index] = ops[i].value;
        uint8_t* d = out(bx_, by_);
        for (int i = 0; i < 64; ++i)
            d[(i / 8) * w_ + i % 8] = static_cast<uint8_t>(d[(i / 8) * w_ + i % 8] + res[i]);
        advance(1);
    }
    // Shared by intra() and scaled content: it writes through `dst` with its own pitch, and each
    // sample is the inverse transform taken modulo 256 by the cast.
    void content_intra(const int16_t (&coef)[64], int q, uint8_t* dst, int pitch) {
        row().intra_dc.push_back(coef[0]);
        coded_ok_ &= fw::encode_coefficients(own(), coef, q);
        int32_t o[64];
        transform(coef, fw::quant_tables().intra[q], o);
        for (int i = 0; i < 64; ++i) dst[(i / 8) * pitch + i % 8] = static_cast<uint8_t>(o[i]);
    }
    // Dequantises with the given step table, then runs the reference inverse transform.
    static void transform(const int16_t (&coef)[64], const int32_t* step, int32_t (&o)[64]) {
        int32_t deq[64];
        fw::dequantise(coef, step, deq);
        fw::idct_reference(deq, o);
    }

    // Scaled blocks: the sub-type's content is built on a small block and
    // painted enlarged; the lower half is announced automatically.
    void scaled(uint8_t sub, const std::function<void(uint8_t* small)>& content) {
        begin(fw::kBlockScaled);
        row().sub.push_back(sub);
        uint8_t small[64] = {};
        content(small);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) out(bx_, by_)[y * w_ + x] = small[(y / 2) * 8 + x / 2];
        // Marks the column so that lower_half() emits the SCALED value when the next block row
        // reaches it.
        lower_[static_cast<size_t>(bx_)] = 1;
        advance(2);
    }
    // Only the colour is queued, since content_fill would also paint an 8 by 8 block into the
    // picture.
    void scaled_fill(uint8_t c) {
        begin(fw::kBlockScaled);
        row().sub.push_back(fw::kBlockFill);
        row().colors.push_back(c);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) out(bx_, by_)[y * w_ + x] = c;
        lower_[static_cast<size_t>(bx_)] = 1;
        advance(2);
    }
    // A block whose syntax the caller supplies (type value, bundle values and
    // own bits through the accessors below); `paint` draws its expected samples.
    void custom(uint8_t type, const std::function<void()>& syntax,
                const std::function<void(uint8_t*, int)>& paint, int width_in_blocks = 1) {
        // The type value is queued first; `syntax` then adds bundle values and own bits, and
        // `width_in_blocks` says how far the position moves.
        begin(type);
        syntax();
        paint(out(bx_, by_), w_);
        advance(width_in_blocks);
    }

    // Content helpers usable inside scaled() (they push bundle values and own bits).
    void content_fill(uint8_t c, uint8_t* dst, int pitch) {
        row().colors.push_back(c);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) dst[y * pitch + x] = c;
    }
    void content_pattern(uint8_t c0, uint8_t c1, const uint8_t (&rows)[8], uint8_t* dst, int pitch) {
        row().colors.push_back(c0);
        row().colors.push_back(c1);
        for (int y = 0; y < 8; ++y) {
            row().patterns.push_back(rows[y]);
            for (int x = 0; x < 8; ++x) dst[y * pitch + x] = (rows[y] >> x) & 1 ? c1 : c0;
        }
    }
    void content_raw(const uint8_t* s, uint8_t* dst, int pitch) {
        for (int i = 0; i < 64; ++i) {
            row().colors.push_back(s[i]);
            dst[(i / 8) * pitch + i % 8] = s[i];
        }
    }
    // p is 4 own bits choosing the scan order kRunPatterns[p]; each piece adds len - 1 to the run
    // bundle, one fill bit, then one colour or len colours.
    void content_run(int p, const std::vector<RunPiece>& runs, int last_color, uint8_t* dst, int pitch) {
        own().put(static_cast<uint32_t>(p), 4);
        int n = 0;
        for (const RunPiece& r : runs) {
            row().runs.push_back(static_cast<uint8_t>(r.len - 1));
            own().put_bit(r.fill ? 1 : 0);
            // Positions past 63 are neither painted nor counted, but their colours are still
            // queued.
            for (int i = 0; i < r.len && n + i < 64; ++i) {  // damaged blocks may run past the end
                const uint8_t c = r.fill ? r.colors[0] : r.colors[static_cast<size_t>(i)];
                const int idx = fw::kRunPatterns[p][n + i];
                dst[(idx / 8) * pitch + idx % 8] = c;
            }
            if (r.fill)
                row().colors.push_back(r.colors[0]);
            else
                row().colors.insert(row().colors.end(), r.colors.begin(), r.colors.begin() + r.len);
            n += r.len;
        }
        // When the pieces cover exactly 63 positions the last one takes last_color; with the
        // default -1 the cast gives 255.
        if (n == 63) {
            row().colors.push_back(static_cast<uint8_t>(last_color));
            const int idx = fw::kRunPatterns[p][63];
            dst[(idx / 8) * pitch + idx % 8] = static_cast<uint8_t>(last_color);
        }
    }

    // Values queued by the blocks of one block row, one list per bundle, plus the row's own bits.
    struct RowValues {
        std::vector<uint8_t> types, sub, colors, patterns, runs;
        std::vector<int8_t> x, y;
        std::vector<int16_t> intra_dc, inter_dc;
        fw::BitWriter own;
    };
    // Values always go to the row of the current position, including after an advance has moved to
    // the next row.
    RowValues& row() { return rows_[static_cast<size_t>(by_)]; }
    fw::BitWriter& own() { return row().own; }
    void offsets(int x, int y) {
        row().x.push_back(static_cast<int8_t>(x));
        row().y.push_back(static_cast<int8_t>(y));
    }
    // Top-left sample of block (bx, by) in the expected picture, rows w_ apart.
    uint8_t* out(int bx, int by) { return expect_.data() + (8 * by) * w_ + 8 * bx; }
    // Needs a non-null reference; paint_copy checks that before calling.
    const uint8_t* ref_at(int bx, int by, int x, int y) const {
        return ref_ + (8 * by + y) * w_ + 8 * bx + x;
    }
    int bx() const { return bx_; }
    int by() const { return by_; }

    const std::vector<uint8_t>& expected() const { return expect_; }

    // Lays out the bitstream. Returns an empty vector if a tree or a DC value
    // cannot be written.
    std::vector<uint8_t> finish() {
        // A coefficient or residue that failed to encode makes the whole stream empty.
        if (!coded_ok_) return {};
        fw::BitWriter w;
        fw::TreeEncoder enc[kTreeCount];
        // All 23 tree descriptions come first, in slot order, and each also builds the encoder its
        // bundle uses.
        for (int i = 0; i < kTreeCount; ++i) {
            if (!trees[i].write(w)) return {};
            fw::build_tree_encoder(trees[i].tree(), enc[i]);
        }
        fw::TreeEncoder ctx[16];
        // The colour writer takes the 16 context encoders as its own array.
        std::copy(enc + kCtx0, enc + kCtx0 + 16, ctx);
        // Colour state carried from one colour chunk to the next.
        uint32_t high = 0;

        struct Plan {
            std::vector<std::pair<size_t, size_t>> chunks;  // [begin, end) into the flat value list
            size_t next = 0;
            bool finished = false;
        };
        Plan plans[fw::kBundleCount];
        std::vector<size_t> before_row[fw::kBundleCount];  // values of rows before r
        // Chunks are planned from row counts: a chunk closes at a row end once it holds
        // chunk_threshold values, or at the last row if anything is left. With counts 3, 0, 2 and
        // threshold 4 that gives one chunk [0, 5).
        for (int b = 0; b < fw::kBundleCount; ++b) {
            size_t total = 0, start = 0;
            for (int r = 0; r < bh_; ++r) {
                before_row[b].push_back(total);
                total += count(b, r);
                if (total - start >= static_cast<size_t>(chunk_threshold) ||
                    (r == bh_ - 1 && total > start)) {
                    plans[b].chunks.push_back({start, total});
                    start = total;
                }
            }
        }
        size_t written[fw::kBundleCount] = {};
        for (int r = 0; r < bh_; ++r) {
            for (int b = 0; b < fw::kBundleCount; ++b) {
                Plan& p = plans[b];
                // A bundle is skipped while its last chunk already covers values from row r on:
                // with chunks [0, 3) and [3, 5) for counts 3, 0, 2, rows 0 and 1 write a chunk
                // each and row 2 writes nothing.
                if (p.finished || before_row[b][static_cast<size_t>(r)] < written[b]) continue;
                const int cw = fw::bundle_count_width(static_cast<fw::Bundle>(b), w_);
                // With no chunk left, a count of 0 ends the bundle, and nothing more is written
                // for it.
                if (p.next == p.chunks.size()) {
                    fw::write_count(w, 0, cw);
                    p.finished = true;
                    continue;
                }
                const auto [s, e] = p.chunks[p.next++];
                written[b] = e;
                // The chunk length must fit the count field: with a width of 4 at most 15 values.
                if (e - s >= (size_t{1} << cw)) return {};  // does not fit the count field
                fw::write_count(w, static_cast<uint32_t>(e - s), cw);
                if (!write_values(w, b, s, e, enc, ctx, high)) return {};
            }
            // A row's own bits follow the chunks written at that row.
            fw::BitWriter& o = rows_[static_cast<size_t>(r)].own;
            w.append(o);
        }
        bits = w.bit_count();
        w.align();
        return w.bytes();
    }

private:
    void begin(uint8_t type) {
        // Any pending lower half at this position is emitted before the new block's type.
        lower_half();
        row().types.push_back(type);
    }
    // Emits the SCALED value of any scaled lower half at the current position.
    void lower_half() {
        // Only on odd block rows and only for marked columns; the mark is cleared first, and the
        // loop goes on because the 2-column step may land on another marked column.
        while (auto_lower && by_ < bh_ && (by_ & 1) && bx_ < bw_ && lower_[static_cast<size_t>(bx_)]) {
            lower_[static_cast<size_t>(bx_)] = 0;
            row().types.push_back(fw::kBlockScaled);
            advance(2);
        }
    }
    void advance(int n) {
        bx_ += n;
        // A block row ends when the column reaches bw_, and the next row starts at column 0.
        if (bx_ >= bw_) {
            bx_ = 0;
            ++by_;
        }
        lower_half();
    }
    void paint_copy(int bx, int by, int x, int y) {
        // Nothing is copied without a reference or when the moved block would leave the picture:
        // at bx 0 an x of -1 gives -1 and the block keeps its current samples.
        if (!ref_ || 8 * bx + x < 0 || 8 * by + y < 0 || 8 * bx + x > w_ - 8 || 8 * by + y > h_ - 8) return;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) out(bx, by)[r * w_ + c] = ref_at(bx, by, x, y)[r * w_ + c];
    }

    template <typename T>
    static std::vector<T> flat(const std::vector<RowValues>& rows, std::vector<T> RowValues::*m) {
        std::vector<T> v;
        for (const RowValues& r : rows) v.insert(v.end(), (r.*m).begin(), (r.*m).end());
        return v;
    }
    size_t count(int b, int r) const {
        const RowValues& v = rows_[static_cast<size_t>(r)];
        switch (b) {
            case fw::kBundleBlockTypes:
                return v.types.size();
            case fw::kBundleSubTypes:
                return v.sub.size();
            case fw::kBundleColors:
                return v.colors.size();
            case fw::kBundlePatterns:
                return v.patterns.size();
            case fw::kBundleXOffsets:
                return v.x.size();
            case fw::kBundleYOffsets:
                return v.y.size();
            case fw::kBundleIntraDc:
                return v.intra_dc.size();
            case fw::kBundleInterDc:
                return v.inter_dc.size();
            default:
                // Every other bundle index is taken as the run bundle.
                return v.runs.size();
        }
    }
    bool write_values(fw::BitWriter& w, int b, size_t s, size_t e, const fw::TreeEncoder* enc,
                      const fw::TreeEncoder (&ctx)[16], uint32_t& high) const {
        // Takes the [s, e) range of the joined list for the chunk being written.
        auto cut = [s, e](const auto& v) { return std::span(v).subspan(s, e - s); };
        switch (b) {
            case fw::kBundleBlockTypes:
                fw::write_type_values(w, enc[kTypes], cut(flat(rows_, &RowValues::types)), repeat_any);
                return true;
            case fw::kBundleSubTypes:
                fw::write_type_values(w, enc[kSubTypes], cut(flat(rows_, &RowValues::sub)), repeat_any);
                return true;
            case fw::kBundleColors:
                fw::write_color_values(w, ctx, enc[kColors], cut(flat(rows_, &RowValues::colors)), high);
                return true;
            case fw::kBundlePatterns:
                fw::write_pattern_values(w, enc[kPatterns], cut(flat(rows_, &RowValues::patterns)));
                return true;
            case fw::kBundleXOffsets:
                fw::write_offset_values(w, enc[kX], cut(flat(rows_, &RowValues::x)), repeat_any);
                return true;
            case fw::kBundleYOffsets:
                fw::write_offset_values(w, enc[kY], cut(flat(rows_, &RowValues::y)), repeat_any);
                return true;
            case fw::kBundleIntraDc:
                // Only the two DC writers can fail, when a value cannot be written.
                return fw::write_dc_values(w, true, cut(flat(rows_, &RowValues::intra_dc)));
            case fw::kBundleInterDc:
                return fw::write_dc_values(w, false, cut(flat(rows_, &RowValues::inter_dc)));
            default:
                fw::write_run_values(w, enc[kRuns], cut(flat(rows_, &RowValues::runs)), repeat_any);
                return true;
        }
    }

    int w_, h_, bw_, bh_;
    // Reference picture, not owned and nullable, with rows w_ apart.
    const uint8_t* ref_;
    std::vector<uint8_t> expect_;
    std::vector<RowValues> rows_;
    // One flag per block column for a scaled block whose lower half is still to be emitted.
    std::vector<uint8_t> lower_;
    int bx_ = 0, by_ = 0;
    bool coded_ok_ = true;
};

}  // namespace fwtest
