// First-pass coding of each block type.
#include "orvomake/writer/block_coder.h"

#include <bit>
#include <cstring>

#include "common/plane/bitreader.h"
#include "common/plane/blocks.h"
#include "common/plane/coeffs.h"
#include "common/plane/fdct.h"
#include "common/plane/idct.h"
#include "common/plane/quant.h"
#include "common/plane/quant_tables.h"
#include "common/plane/quantise.h"
#include "common/plane/residue.h"
#include "orvomake/analysis/block_sort.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/run_coding.h"

namespace fw {

namespace {

// Copies `size` x `size` samples of a plane into consecutive memory.
void gather(const PlaneView& plane, uint32_t x, uint32_t y, uint32_t size, uint8_t* out) {
    // plane.at gives the first sample; each row advances by the plane stride and lands `size`
    // bytes after the previous one.
    const uint8_t* p = plane.at(x, y);
    for (uint32_t r = 0; r < size; ++r, p += plane.stride) std::memcpy(out + size_t{r} * size, p, size);
}

}  // namespace

// Decisions are row-major with width/8 entries per row.
bool BlockCoder::code_row(uint32_t by, BitWriter& own) {
    const uint32_t bw = job_.source.width / 8;
    const BlockDecision* row = job_.decisions.data() + static_cast<size_t>(by) * bw;
    for (uint32_t bx = 0; bx < bw;) {
        const BlockDecision& d = row[bx];
        if (d.type == kBlockScaled) {
            // One block type value covers both blocks of either half of an
            // area; the lower half carries nothing else.
            bundles_.push(kBundleBlockTypes, kBlockScaled);
            // The scaled area is 16 x 16: the even row codes all of it, taking the sub-type from
            // the right neighbour's decision, and the odd row only pushes its type. A scaled block
            // at bx 4 in row 6 rebuilds x 32..47, y 48..63.
            if ((by & 1) == 0 && !code_scaled(bx, by, row[bx + 1].type, d.param, own)) return false;
            bx += 2;
            continue;
        }
        if (!code_block(bx, by, d, own)) return false;
        ++bx;
    }
    return true;
}

// The signed motion is added to the pixel position through int; the cast back to uint32_t needs
// the moved position to be non-negative.
const uint8_t* BlockCoder::moved_block(uint32_t bx, uint32_t by, const BlockDecision& d) const {
    return job_.reference.at(static_cast<uint32_t>(static_cast<int>(8 * bx) + d.motion_x),
                             static_cast<uint32_t>(static_cast<int>(8 * by) + d.motion_y));
}

bool BlockCoder::code_block(uint32_t bx, uint32_t by, const BlockDecision& d, BitWriter& own) {
    bundles_.push(kBundleBlockTypes, d.type);
    const uint32_t x = 8 * bx, y = 8 * by;
    uint8_t* dst = recon_at(x, y);
    const ptrdiff_t pitch = job_.recon_stride;
    switch (d.type) {
        case kBlockSkip:
            copy_block(dst, pitch, job_.reference.at(x, y), job_.reference.stride);
            return true;
        case kBlockMotion:
            bundles_.push_offset(kBundleXOffsets, d.motion_x);
            bundles_.push_offset(kBundleYOffsets, d.motion_y);
            copy_block(dst, pitch, moved_block(bx, by, d), job_.reference.stride);
            return true;
        case kBlockFill:
            bundles_.push(kBundleColors, static_cast<uint8_t>(d.param));
            fill_block(dst, pitch, static_cast<uint8_t>(d.param));
            return true;
        case kBlockInter:
        // Both types send the motion offsets. INTER codes the transformed difference from the
        // moved block, RESIDUE the exact sample difference.
        case kBlockResidue: {
            uint8_t src[64];
            gather(job_.source, x, y, 8, src);
            bundles_.push_offset(kBundleXOffsets, d.motion_x);
            bundles_.push_offset(kBundleYOffsets, d.motion_y);
            if (d.type == kBlockInter) return code_inter(d.param, src, moved_block(bx, by, d), dst, own);
            code_residue(d.param, src, moved_block(bx, by, d), dst, own);
            return true;
        }
        // Content types are coded from the gathered source into a packed 8 x 8 block, then copied
        // into the reconstruction at its stride.
        default: {
            uint8_t src[64], out[64];
            gather(job_.source, x, y, 8, src);
            if (!code_content(d.type, d.param, src, out, own)) return false;
            raw_block(dst, pitch, out);
            return true;
        }
    }
}

// A 16 x 16 fill is written directly; other sub-types reduce the area to 8 x 8, code that, and
// enlarge the result back to 16 x 16.
bool BlockCoder::code_scaled(uint32_t bx, uint32_t by, uint8_t sub_type, uint16_t param, BitWriter& own) {
    bundles_.push(kBundleSubTypes, sub_type);
    uint8_t* dst = recon_at(8 * bx, 8 * by);
    const ptrdiff_t pitch = job_.recon_stride;
    if (sub_type == kBlockFill) {
        bundles_.push(kBundleColors, static_cast<uint8_t>(param));
        for (int r = 0; r < 16; ++r) std::memset(dst + r * pitch, static_cast<uint8_t>(param), 16);
        return true;
    }
    uint8_t area[256], small[64], out[64];
    gather(job_.source, 8 * bx, 8 * by, 16, area);
    reduce_area(area, small);
    if (!code_content(sub_type, param, small, out, own)) return false;
    enlarge_block(dst, pitch, out);
    return true;
}

bool BlockCoder::code_content(uint8_t type, uint16_t param, const uint8_t src[64], uint8_t out[64],
                              BitWriter& own) {
    switch (type) {
        case kBlockRun:
            code_run(param, src, out, own);
            return true;
        case kBlockIntra:
            return code_intra(param, src, out, own);
        case kBlockFill:
            bundles_.push(kBundleColors, static_cast<uint8_t>(param));
            std::memset(out, static_cast<uint8_t>(param), 64);
            return true;
        case kBlockPattern:
            code_pattern(param, src, out);
            return true;
        // RAW sends all 64 samples as colors and rebuilds them unchanged.
        default:  // RAW
            for (int i = 0; i < 64; ++i) bundles_.push(kBundleColors, src[i]);
            std::memcpy(out, src, 64);
            return true;
    }
}

// Bits 8 to 11 of param select the gather order p, sent in 4 bits; the low byte goes to
// run_group_medians. param 0x0305 gives p 3 and 5. Each run sends a fill flag bit and its length
// minus one; a fill run sends one color, others one per sample.
void BlockCoder::code_run(uint16_t param, const uint8_t src[64], uint8_t out[64], BitWriter& own) {
    const uint32_t p = (param >> 8) & 15;
    uint8_t seq[64], grouped[64];
    run_gather(src, p, seq);
    run_group_medians(seq, param & 255u, grouped);
    RunCut cut;
    run_cut(grouped, cut);
    own.put(p, 4);
    for (uint32_t i = 0; i < cut.count; ++i) {
        const RunSegment& r = cut.runs[i];
        own.put_bit(r.fill ? 1u : 0u);
        bundles_.push(kBundleRuns, static_cast<uint8_t>(r.length - 1));
        const uint32_t colors = r.fill ? 1u : r.length;
        for (uint32_t k = 0; k < colors; ++k) bundles_.push(kBundleColors, grouped[r.start + k]);
    }
    if (cut.last_single) bundles_.push(kBundleColors, grouped[63]);
    run_scatter(grouped, p, out);
}

void BlockCoder::code_pattern(uint16_t param, const uint8_t src[64], uint8_t out[64]) {
    const uint8_t first = static_cast<uint8_t>(param & 255), second = static_cast<uint8_t>(param >> 8);
    // Each sample takes the nearer color, a tie going to the second; bit i of
    // `to_second` is set when sample i did.
    pattern_kernels().two_color_map(src, first, second, out);
    uint64_t to_second = 0;
    for (int i = 0; i < 64; ++i) to_second |= static_cast<uint64_t>(out[i] == second) << i;
    // The color covering most samples goes first (c0), so the pattern bits
    // mark the minority.
    const bool first_major = 64 - __builtin_popcountll(to_second) > 31;
    bundles_.push(kBundleColors, first_major ? first : second);
    bundles_.push(kBundleColors, first_major ? second : first);
    const uint64_t bits = first_major ? to_second : ~to_second;
    // Byte r holds sample row r, with sample 8r in its lowest bit.
    for (int r = 0; r < 8; ++r) bundles_.push(kBundlePatterns, static_cast<uint8_t>(bits >> (8 * r)));
}

// The DC goes to its bundle only after the coefficients are sent; the block is then dequantised
// and inverse transformed so the reconstruction matches the decoder's.
bool BlockCoder::code_intra(uint16_t q, const uint8_t src[64], uint8_t out[64], BitWriter& own) {
    const QuantTables& tables = quant_tables();
    alignas(32) int32_t F[64], D[64];
    alignas(32) int16_t c[64];
    fdct_intra(src, 8, F);
    quantise(F, tables.intra_recip[q], c);
    if (!encode_coefficients(own, c, q)) return false;
    bundles_.push_dc(kBundleIntraDc, c[0]);
    dequantise(c, tables.intra[q], D);
    idct_put(D, out, 8);
    return true;
}

bool BlockCoder::code_inter(uint16_t q, const uint8_t src[64], const uint8_t* moved, uint8_t* dst,
                            BitWriter& own) {
    const QuantTables& tables = quant_tables();
    alignas(32) int32_t F[64], D[64];
    alignas(32) int16_t c[64];
    const ptrdiff_t ref_stride = job_.reference.stride;
    // The transform takes the source minus the moved block; the reconstruction is the moved block
    // plus the inverse transform.
    fdct_inter(src, 8, moved, ref_stride, F);
    quantise(F, tables.inter_recip[q], c);
    if (!encode_coefficients(own, c, q)) return false;
    bundles_.push_dc(kBundleInterDc, c[0]);
    dequantise(c, tables.inter[q], D);
    copy_block(dst, job_.recon_stride, moved, ref_stride);
    idct_add(D, dst, job_.recon_stride);
    return true;
}

void BlockCoder::code_residue(uint16_t m, const uint8_t src[64], const uint8_t* moved, uint8_t* dst,
                              BitWriter& own) {
    const ptrdiff_t ref_stride = job_.reference.stride;
    int16_t diff[64];
    for (int i = 0; i < 64; ++i)
        diff[i] = static_cast<int16_t>(src[i] - moved[(i >> 3) * ref_stride + (i & 7)]);
    // m goes out in 7 bits. The residue is coded into scratch and its bit count kept, then scratch
    // is aligned and read back so the reconstruction uses exactly the residue a decoder gets.
    own.put(m, 7);
    // The residue data cut where a decoder reading m + 1 operations stops,
    // read back as that decoder reads it.
    scratch_.clear();
    encode_residue(scratch_, diff, m);
    const uint64_t bits = scratch_.bit_count();
    scratch_.align();
    static_assert(std::endian::native == std::endian::little, "words are read back as little-endian bytes");
    const std::vector<uint32_t>& words = scratch_.words();
    BitReader reader(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(words.data()), 4 * words.size()));
    int16_t residue[64];
    decode_residue(reader, m, residue);
    // Truncating to the saved count drops the alignment padding before the bits are appended.
    scratch_.truncate(bits);
    own.append(scratch_);
    copy_block(dst, job_.recon_stride, moved, ref_stride);
    add_block(dst, job_.recon_stride, residue);
}

}  // namespace fw
