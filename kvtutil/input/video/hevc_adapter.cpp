// HEVC through libde265 behind PictureDecoder. Units are pushed as byte
// stream, decoded in this thread, and pictures taken from the library's
// output queue one per call (it keeps the rest queued in display order).
#include <libde265/de265.h>

#include "picture_decoder.h"

namespace fw::video {

namespace {

constexpr int kMaxSteps = 1 << 16;

class HevcDecoder final : public PictureDecoder {
public:
    HevcDecoder() : ctx_(de265_new_decoder()) {
        if (ctx_) de265_set_parameter_bool(ctx_, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 1);
    }
    ~HevcDecoder() override {
        if (ctx_) de265_free_decoder(ctx_);
    }
    bool ready() const { return ctx_ != nullptr; }

    Result decode(std::span<const uint8_t> unit, Planes& out) override {
        if (unit.empty() || unit.size() > INT32_MAX) return Result::error;
        if (!de265_isOK(de265_push_data(ctx_, unit.data(), static_cast<int>(unit.size()), pts_++, nullptr)))
            return Result::error;
        de265_push_end_of_frame(ctx_);
        if (!run()) return Result::error;
        return take(out);
    }

    Result flush(Planes& out) override {
        if (!flushed_) flushed_ = true, de265_flush_data(ctx_);
        if (!run()) return Result::error;
        return take(out);
    }

private:
    // Decodes what was pushed, one NAL unit a step, until the input is used
    // up or the picture buffer waits for pictures to be taken. A bounded
    // number of steps: damaged data cannot keep the library busy for ever.
    bool run() {
        for (int step = 0; step < kMaxSteps; ++step) {
            int more = 0;
            const de265_error e = de265_decode(ctx_, &more);
            if (e == DE265_ERROR_WAITING_FOR_INPUT_DATA || e == DE265_ERROR_IMAGE_BUFFER_FULL) return true;
            if (!de265_isOK(e)) return false;
            if (!more) return true;
            if (de265_get_number_of_NAL_units_pending(ctx_) == 0 &&
                de265_get_number_of_input_bytes_pending(ctx_) == 0)
                return true;
        }
        return false;
    }

    Result take(Planes& out) {
        if (shown_) de265_release_next_picture(ctx_), shown_ = false;
        const de265_image* img = de265_peek_next_picture(ctx_);
        if (!img) return Result::none;
        shown_ = true;
        if (de265_get_chroma_format(img) != de265_chroma_420 || de265_get_bits_per_pixel(img, 0) != 8 ||
            de265_get_bits_per_pixel(img, 1) != 8)
            return Result::error;
        int ys = 0, us = 0, vs = 0;
        out.y = de265_get_image_plane(img, 0, &ys);
        out.u = de265_get_image_plane(img, 1, &us);
        out.v = de265_get_image_plane(img, 2, &vs);
        const int w = de265_get_image_width(img, 0), h = de265_get_image_height(img, 0);
        if (!out.y || !out.u || !out.v || ys <= 0 || us <= 0 || us != vs || w <= 0 || h <= 0)
            return Result::error;
        out.y_stride = static_cast<uint32_t>(ys), out.uv_stride = static_cast<uint32_t>(us);
        out.width = static_cast<uint32_t>(w), out.height = static_cast<uint32_t>(h);
        return Result::picture;
    }

    de265_decoder_context* ctx_;
    de265_PTS pts_ = 0;
    bool shown_ = false, flushed_ = false;
};

}  // namespace

std::unique_ptr<PictureDecoder> make_hevc_decoder() {
    auto d = std::make_unique<HevcDecoder>();
    return d->ready() ? std::move(d) : nullptr;
}

}  // namespace fw::video
