// Plane decoder on arbitrary input. The first three bytes choose the plane:
// width and height in blocks (1 to 16 each) and flags (bit 0: a reference
// plane is given, bit 1: folded colors, bit 2: chroma mask mapping); the rest
// is the bitstream. The decoder must stay inside its buffers (checked by the
// sanitizers and by guard bytes around the output), end, and report no more
// bytes used than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/plane/plane_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int w = 8 * (1 + data[0] % 16);
    const int h = 8 * (1 + data[1] % 16);
    const uint8_t flags = data[2];
    const std::span<const uint8_t> bits(data + 3, size - 3);

    static fw::PlaneScratch scratch(128);
    constexpr size_t kGuard = 64;
    const size_t area = static_cast<size_t>(w) * h;
    std::vector<uint8_t> out(area + 2 * kGuard, 0xA5);
    std::vector<uint8_t> ref(area);
    for (size_t i = 0; i < area; ++i) ref[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
    const int mask_w = (w / 8 + 1) / 2 * 2, mask_h = (h / 8 + 1) / 2 * 2;  // fits both mappings
    std::vector<uint8_t> mask(static_cast<size_t>(mask_w * mask_h) + kGuard, 0);

    fw::PlaneDecodeArgs a;
    a.width = w;
    a.height = h;
    a.pitch = w;
    a.dst = out.data() + kGuard;
    a.ref = (flags & 1) ? ref.data() : nullptr;
    a.folded_colors = (flags & 2) != 0;
    a.kind = (flags & 4) ? fw::PlaneKind::chroma : fw::PlaneKind::luma;
    a.change_mask = mask.data();
    a.mask_pitch = mask_w;
    const fw::PlaneDecodeResult r = fw::plane_decode(bits, a, scratch);
    if (r.bytes_used > bits.size()) std::abort();
    for (size_t i = 0; i < kGuard; ++i)
        if (out[i] != 0xA5 || out[kGuard + area + i] != 0xA5) std::abort();
    for (size_t i = static_cast<size_t>(mask_w * mask_h); i < mask.size(); ++i)
        if (mask[i] != 0) std::abort();
    return 0;
}
