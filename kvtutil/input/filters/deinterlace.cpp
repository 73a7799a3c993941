// De-interlacing: one field's lines are kept (optionally blended with the
// other field's line), and the lines between them become the average of their
// neighbours.
#include <algorithm>
#include <cstring>

#include "picture_steps.h"

namespace fw::input::filters {

namespace {
constexpr uint32_t kOddLines = 2;
constexpr uint32_t kBlended = 8;
}  // namespace

bool deinterlace_active(uint32_t mode, uint32_t height) { return (mode & 7) != 0 && height >= 2; }

void deinterlace(const PictureView& in, const PictureView& out, uint32_t mode, const FilterKernels& k) {
    const uint32_t h = in.height, w = in.width;
    const bool odd = (mode & 7) == kOddLines;
    // Kept line k is source line 2k + first; its other-field line is the one
    // next to it, moved back two lines where that would lie below the picture.
    const uint32_t first = odd ? 1 : 0;
    const uint32_t kept = odd ? h / 2 : (h + 1) / 2;
    for (uint32_t i = 0; i < kept; ++i) {
        const uint32_t line = 2 * i + first;
        uint32_t* dest = out.row(2 * i);
        if (mode & kBlended) {
            uint32_t other = odd ? line - 1 : line + 1;
            if (other >= h) other = other >= 2 ? other - 2 : line;
            k.blend_rows(in.row(line), in.row(other), dest, w);
        } else {
            std::memcpy(dest, in.row(line), size_t{w} * 4);
        }
        if (i > 0) k.average_rows(out.row(2 * i - 2), dest, out.row(2 * i - 1), w);
    }
    // Lines below the last kept one repeat the line two above them.
    for (uint32_t y = std::max<uint32_t>(2 * kept - 1, 1); y < h; ++y)
        std::memcpy(out.row(y), out.row(y >= 2 ? y - 2 : y - 1), size_t{w} * 4);
}

}  // namespace fw::input::filters
