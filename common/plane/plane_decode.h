// Plane decoder: rebuilds one coded plane (alpha, Y, Cr or Cb) from its
// bitstream and the same plane of the previous frame.
//
// The bitstream is untrusted. Every count, value, motion offset and block
// layout is checked; a damaged stream ends the decode with an error status and
// never reads or writes outside the given buffers. After an error the
// destination plane holds a partly decoded picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace fw {

enum class PlaneStatus : int {
    ok = 0,
    bad_geometry,      // width/height not positive multiples of 8, or too large
    truncated,         // the bitstream ended before the plane was complete
    bad_tree,          // a tree descriptor is not a permutation
    bad_block_type,    // block or sub-block type out of range or misplaced
    bad_scaled,        // a scaled block that does not fit the plane or its row pair
    bad_motion,        // a motion offset that points outside the reference plane
    no_reference,      // a block needs the reference plane but none was given
    bundle_exhausted,  // a block needs a value the bitstream never supplied
    bad_data,          // any other value the syntax cannot hold
};

const char* plane_status_text(PlaneStatus status);

struct PlaneBundles;  // bundle value buffers, defined by the decoder

// Value buffers for the decoder, sized once for the widest plane that will be
// decoded with them; nothing is allocated while decoding.
class PlaneScratch {
public:
    // max_width: the widest coded plane width (the luma width) to be decoded.
    explicit PlaneScratch(int max_width);
    ~PlaneScratch();
    PlaneScratch(const PlaneScratch&) = delete;
    PlaneScratch& operator=(const PlaneScratch&) = delete;

    int max_width() const { return max_width_; }
    PlaneBundles& bundles() { return *bundles_; }

private:
    int max_width_;
    std::unique_ptr<PlaneBundles> bundles_;
};

enum class PlaneKind : int { luma = 1, chroma = 2 };  // alpha planes are decoded as luma

// What one 8 x 8 block position was coded as, for analysis tools. The four
// positions of a scaled block all carry type SCALED with its sub-type; the
// motion offset is set for MOTION, RESIDUE and INTER blocks.
struct PlaneBlockInfo {
    uint8_t type = 0;
    uint8_t sub_type = 0;
    int8_t dx = 0;
    int8_t dy = 0;
};

struct PlaneDecodeArgs {
    int width = 0;                 // coded width W, a multiple of 8
    int height = 0;                // coded height H, a multiple of 8
    ptrdiff_t pitch = 0;           // row pitch of dst and ref, at least width
    uint8_t* dst = nullptr;        // width x height samples are written
    const uint8_t* ref = nullptr;  // previous frame's plane; may be null for a key frame
    // Optional change mask: one byte per 16 x 16 luma area, set to 1 for every
    // area a non-SKIP block covers. A luma plane maps block (bx, by) to mask
    // cell (bx / 2, by / 2), a chroma plane to (bx, by); the mask must hold
    // those cells.
    uint8_t* change_mask = nullptr;
    ptrdiff_t mask_pitch = 0;
    PlaneKind kind = PlaneKind::luma;
    // Files of revisions 'f' to 'h' store colors folded around 128.
    bool folded_colors = false;
    // Optional: (width / 8) x (height / 8) entries, row by row, filled with
    // each block position's coding. Left null by the players; a null pointer
    // costs one test per block.
    PlaneBlockInfo* blocks = nullptr;
};

struct PlaneDecodeResult {
    PlaneStatus status = PlaneStatus::ok;
    // Bytes of the bitstream the plane took (a multiple of 4): the next plane
    // of a packet starts here.
    size_t bytes_used = 0;
};

// Decodes one plane. Planes wider than scratch.max_width() are refused with
// bad_geometry. dst and ref may be the same buffer only for planes without
// reference-reading blocks (key frames).
PlaneDecodeResult plane_decode(std::span<const uint8_t> bits, const PlaneDecodeArgs& args,
                               PlaneScratch& scratch);

}  // namespace fw
