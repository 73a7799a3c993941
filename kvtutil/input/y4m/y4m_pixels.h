// Y4M frames to the 32-bit pixels (bytes blue, green, red, alpha) the Orvo
// encoder session takes.
//
// The session turns pixels into Y, Cr and Cb with fixed integer formulas (Y per
// pixel, Cr and Cb from the sums over each 2 x 2 block). This conversion runs
// those formulas backwards: each pixel gets the red, green and blue whose luma
// falls in the middle of the Y sample's bin, and the four pixels of a block
// share the block's chroma, aimed at the middle of the chroma bins. The rounding
// of red, green and blue to whole numbers moves luma and the block's chroma by
// less than half a step, so the session gives back the Y4M samples exactly as
// long as no component has to be clipped to 0..255 (samples outside the colours
// that RGB can show come back as near as the clipped colour allows).
//
// 4:4:4 input gives each pixel its own chroma (the session then averages each
// 2 x 2 block); mono input is gray. Full-range input (XCOLORRANGE=FULL) is mapped
// to the studio range the session uses.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "y4m.h"

namespace fw::tools::y4m {

class PixelConverter {
public:
    explicit PixelConverter(const Header& header);

    // frame: one Y4M frame (header.frame_bytes()); out: width x height pixels,
    // rows `pitch` pixels apart. Alpha is set to 255.
    void convert(std::span<const uint8_t> frame, uint32_t* out, size_t pitch) const;

private:
    struct ChromaTerms {
        int32_t r, g, b;  // 1/65536 units, rounding offset included
    };
    ChromaTerms chroma_terms(uint8_t cb, uint8_t cr) const;
    void convert_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t chroma_step_shift,
                     uint32_t* out) const;

    Header header_;
    std::array<int32_t, 256> luma_{};  // shared by red, green and blue
    std::array<int32_t, 256> cr_r_{}, cr_g_{}, cr_b_{};
    std::array<int32_t, 256> cb_r_{}, cb_g_{}, cb_b_{};
};

}  // namespace fw::tools::y4m
