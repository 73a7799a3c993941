// MPEG-4 Visual (Xvid, DivX and the like) through xvidcore behind
// PictureDecoder. The library writes pictures into our own planes; a chunk
// may hold several pictures (packed B-frames), so the ones not yet taken wait
// in a queue, in display order.
#include <xvid.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "picture_decoder.h"

namespace fw::video {

namespace {

bool library_ready() {
    static const bool ready = [] {
        xvid_gbl_init_t init{};
        init.version = XVID_VERSION;
        return xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
    }();
    return ready;
}

class Mpeg4Decoder final : public PictureDecoder {
public:
    Mpeg4Decoder(uint32_t width, uint32_t height)
        : width_(width), height_(height), chroma_w_((width + 1) / 2), chroma_h_((height + 1) / 2) {
        if (!library_ready()) return;
        xvid_dec_create_t create{};
        create.version = XVID_VERSION;
        create.width = static_cast<int>(width), create.height = static_cast<int>(height);
        if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) == 0) handle_ = create.handle;
    }
    ~Mpeg4Decoder() override {
        if (handle_) xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
    }
    bool ready() const { return handle_ != nullptr; }

    Result decode(std::span<const uint8_t> unit, Planes& out) override {
        if (unit.empty() || unit.size() > INT32_MAX) return Result::error;
        const uint8_t* p = unit.data();
        size_t left = unit.size();
        // Each call takes one header or picture; a few bytes of stuffing may remain.
        while (left > 0) {
            const int used = call(const_cast<uint8_t*>(p), static_cast<int>(left));
            if (used < 0) return Result::error;
            if (used == 0) break;
            p += used, left -= static_cast<size_t>(std::min<size_t>(static_cast<size_t>(used), left));
        }
        return take(out);
    }

    Result flush(Planes& out) override {
        if (!flushed_) {
            flushed_ = true;
            if (call(nullptr, -1) < 0) return Result::error;
        }
        return take(out);
    }

private:
    // One library call; a decoded picture joins the queue. Bytes used, or -1.
    int call(uint8_t* data, int length) {
        std::vector<uint8_t> picture(size_t{width_} * height_ + 2 * size_t{chroma_w_} * chroma_h_);
        xvid_dec_frame_t frame{};
        frame.version = XVID_VERSION;
        frame.bitstream = data, frame.length = length;
        frame.output.csp = XVID_CSP_PLANAR;
        frame.output.plane[0] = picture.data();
        frame.output.plane[1] = picture.data() + size_t{width_} * height_;
        frame.output.plane[2] = picture.data() + size_t{width_} * height_ + size_t{chroma_w_} * chroma_h_;
        frame.output.stride[0] = static_cast<int>(width_);
        frame.output.stride[1] = frame.output.stride[2] = static_cast<int>(chroma_w_);
        xvid_dec_stats_t stats{};
        stats.version = XVID_VERSION;
        const int used = xvid_decore(handle_, XVID_DEC_DECODE, &frame, &stats);
        if (used < 0) return -1;
        // A stream header of another size would have the library write
        // pictures larger than our planes.
        if (stats.type == XVID_TYPE_VOL && (stats.data.vol.width != static_cast<int>(width_) ||
                                            stats.data.vol.height != static_cast<int>(height_)))
            return -1;
        if (stats.type > 0) queue_.push_back(std::move(picture));
        return used;
    }

    Result take(Planes& out) {
        if (queue_.empty()) return Result::none;
        shown_ = std::move(queue_.front());
        queue_.pop_front();
        out.y = shown_.data();
        out.u = out.y + size_t{width_} * height_;
        out.v = out.u + size_t{chroma_w_} * chroma_h_;
        out.y_stride = width_, out.uv_stride = chroma_w_;
        out.width = width_, out.height = height_;
        return Result::picture;
    }

    uint32_t width_, height_, chroma_w_, chroma_h_;
    void* handle_ = nullptr;
    std::deque<std::vector<uint8_t>> queue_;
    std::vector<uint8_t> shown_;
    bool flushed_ = false;
};

}  // namespace

std::unique_ptr<PictureDecoder> make_mpeg4_decoder(uint32_t width, uint32_t height) {
    auto d = std::make_unique<Mpeg4Decoder>(width, height);
    return d->ready() ? std::move(d) : nullptr;
}

}  // namespace fw::video
