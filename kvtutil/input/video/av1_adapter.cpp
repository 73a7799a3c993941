// AV1 through dav1d behind PictureDecoder: one thread, no frame delay, so
// each temporal unit gives its shown picture at once.
#include <dav1d/dav1d.h>

#include <cerrno>
#include <cstring>

#include "picture_decoder.h"

namespace fw::video {

namespace {

class Av1Decoder final : public PictureDecoder {
public:
    Av1Decoder() {
        Dav1dSettings s;
        dav1d_default_settings(&s);
        s.n_threads = 1;
        s.max_frame_delay = 1;
        if (dav1d_open(&ctx_, &s) != 0) ctx_ = nullptr;
    }
    ~Av1Decoder() override {
        dav1d_picture_unref(&picture_);
        if (ctx_) dav1d_close(&ctx_);
    }
    bool ready() const { return ctx_ != nullptr; }

    Result decode(std::span<const uint8_t> unit, Planes& out) override {
        if (unit.empty()) return Result::error;
        Dav1dData data{};
        uint8_t* bytes = dav1d_data_create(&data, unit.size());
        if (!bytes) return Result::error;
        std::memcpy(bytes, unit.data(), unit.size());
        // With no frame delay a unit gives at most one picture; the library
        // takes a unit in pieces only when a picture waits to be taken.
        Result result = Result::none;
        while (data.sz > 0) {
            const int r = dav1d_send_data(ctx_, &data);
            if (r == 0) continue;
            if (r != DAV1D_ERR(EAGAIN) || result == Result::picture ||
                (result = take(out)) != Result::picture) {
                dav1d_data_unref(&data);
                return Result::error;
            }
        }
        return result == Result::picture ? result : take(out);
    }

    Result flush(Planes& out) override { return take(out); }

private:
    Result take(Planes& out) {
        dav1d_picture_unref(&picture_);
        const int r = dav1d_get_picture(ctx_, &picture_);
        if (r == DAV1D_ERR(EAGAIN)) return Result::none;
        if (r != 0) return Result::error;
        const Dav1dPicture& p = picture_;
        if (p.p.layout != DAV1D_PIXEL_LAYOUT_I420 || p.p.bpc != 8 || p.p.w <= 0 || p.p.h <= 0 ||
            p.stride[0] <= 0 || p.stride[1] <= 0)
            return Result::error;
        out.y = static_cast<const uint8_t*>(p.data[0]);
        out.u = static_cast<const uint8_t*>(p.data[1]);
        out.v = static_cast<const uint8_t*>(p.data[2]);
        out.y_stride = static_cast<uint32_t>(p.stride[0]), out.uv_stride = static_cast<uint32_t>(p.stride[1]);
        out.width = static_cast<uint32_t>(p.p.w), out.height = static_cast<uint32_t>(p.p.h);
        return Result::picture;
    }

    Dav1dContext* ctx_ = nullptr;
    Dav1dPicture picture_{};
};

}  // namespace

std::unique_ptr<PictureDecoder> make_av1_decoder() {
    auto d = std::make_unique<Av1Decoder>();
    return d->ready() ? std::move(d) : nullptr;
}

}  // namespace fw::video
