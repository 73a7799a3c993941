/*
 * Encodes I420 frames to MPEG-4 with xvidcore at fixed quantiser 2, half-pel motion and 25 frames
 * per second, keeping each non-empty output as one sample with its key flag. Frames are fed in
 * order; after them, up to nine null frames flush the B-frames the encoder held back, ending early
 * once it yields nothing. A failed create gives an empty clip.
 */
#include "xvid_encoder.h"

#include <xvid.h>

#include <cstddef>

namespace fwtest {

Mpeg4Clip encode_mpeg4(const std::vector<std::vector<uint8_t>>& frames, uint32_t width, uint32_t height,
                       int bframes) {
    Mpeg4Clip clip;
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.width = static_cast<int>(width), create.height = static_cast<int>(height);
    create.fincr = 1, create.fbase = 25;
    create.max_key_interval = 8;
    create.max_bframes = bframes;
    create.bquant_ratio = 150, create.bquant_offset = 100;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0) return clip;
    // One output buffer of four bytes per pixel plus slack, reused for every frame.
    std::vector<uint8_t> out(std::size_t{width} * height * 4 + 65536);
    // Chroma planes are half size rounded up; e.g. 5 x 3 gives 3 x 2, so Cb starts at 15 and Cr at
    // 21.
    const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    for (std::size_t k = 0; k <= frames.size() + 8; ++k) {
        xvid_enc_frame_t f{};
        f.version = XVID_VERSION;
        f.vop_flags = XVID_VOP_HALFPEL;
        f.quant = 2;
        // Every eighth call is forced to an I-frame, flush calls included in the count.
        f.type = k % 8 == 0 ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
        f.bitstream = out.data(), f.length = static_cast<int>(out.size());
        if (k < frames.size()) {
            auto* p = const_cast<uint8_t*>(frames[k].data());
            f.input.csp = XVID_CSP_PLANAR;
            f.input.plane[0] = p, f.input.plane[1] = p + std::size_t{width} * height;
            f.input.plane[2] = p + std::size_t{width} * height + std::size_t{cw} * ch;
            f.input.stride[0] = static_cast<int>(width),
            f.input.stride[1] = f.input.stride[2] = static_cast<int>(cw);
        } else {
            f.input.csp = XVID_CSP_NULL;  // flushing the frames held back
        }
        const int n = xvid_encore(create.handle, XVID_ENC_ENCODE, &f, nullptr);
        if (n < 0) break;
        // Zero bytes while input remains means a frame is held back; during the flush it means
        // nothing is left.
        if (n == 0) {
            if (k >= frames.size()) break;
            continue;
        }
        clip.samples.emplace_back(out.begin(), out.begin() + n);
        clip.key.push_back((f.out_flags & XVID_KEYFRAME) != 0);
    }
    xvid_encore(create.handle, XVID_ENC_DESTROY, nullptr, nullptr);
    return clip;
}

}  // namespace fwtest
