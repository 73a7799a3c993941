// Values derived from the arguments of OrvoMake.
#include "orvomake/core/session_setup.h"

#include <numeric>

#include "common/format/orvo_format.h"
#include "orvomake.h"

namespace fw {

// The session's flags word is the header's video flags word.
static_assert(ORVOMAKE_FLAG_GRAYSCALE == kOrvoFlagGrayscale && ORVOMAKE_FLAG_ALPHA == kOrvoFlagAlpha);

FrameRate ReduceFrameRate(uint32_t num, uint32_t den) {
    for (uint32_t g = std::gcd(num, den); g > 1; g = std::gcd(num, den)) {
        num /= g;
        den /= g;
    }
    return {num, den};
}

OptionCode DecodeOptionCode(uint32_t code) {
    OptionCode o;
    o.scaling = code % 100;
    o.grayscale = (code / 100) % 10 != 0;
    o.alpha = code / 1000 != 0;
    // The scaling code occupies three bits of the flags word; codes that do not
    // fit would spill into the neighbouring bits, so they are kept to 3 bits.
    o.flags = (o.scaling & 7u) << kOrvoScalingShift;
    if (o.grayscale) o.flags |= kOrvoFlagGrayscale;
    if (o.alpha) o.flags |= kOrvoFlagAlpha;
    return o;
}

uint32_t ClampPreview(uint32_t preview) { return preview < 2 ? 2 : preview > 64 ? 64 : preview; }

bool ComputePlaneSizes(uint32_t width, uint32_t height, PlaneSizes& out) {
    const OrvoPlaneGeometry g = OrvoPlaneGeometryOf(width, height);
    if (g.luma_width > 0xFFFFFFFFull || g.luma_height > 0xFFFFFFFFull) return false;
    out = {static_cast<uint32_t>(g.luma_width), static_cast<uint32_t>(g.luma_height),
           static_cast<uint32_t>(g.chroma_width), static_cast<uint32_t>(g.chroma_height)};
    return true;
}

bool DecideKeyFrame(uint32_t interval, uint32_t& countdown, bool requested) {
    bool key = requested;
    if (interval != 0) {
        const uint32_t c = countdown--;
        if (c <= 1) key = true;
    }
    if (key) countdown = interval;
    return key;
}

uint64_t PlaneOutputBytes(uint32_t width, uint32_t height) {
    const uint64_t area = uint64_t{width} * height;
    if (area == 0) return 0;
    return area * 3 / 2 + 64 * uint64_t{height / 8} + 512;
}

}  // namespace fw
