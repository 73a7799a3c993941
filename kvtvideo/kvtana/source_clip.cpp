// Source clip reading and PSNR.
#include "kvtvideo/kvtana/source_clip.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "kvt_input.h"

namespace kvtana {
namespace {

// The frame source's messages of the current call (the callback has no user
// pointer; sources are opened and read on one thread).
thread_local std::string g_messages;

// Message callback for the frame source. It gathers every non-empty message not of kind 1 into
// g_messages, separated by spaces, so open and frame can append them to their error text. It
// returns 0 whatever it receives.
uint8_t collect(const char* text, uint32_t kind) {
    if (kind != 1 && text && *text) {
        if (!g_messages.empty()) g_messages += ' ';
        g_messages += text;
    }
    return 0;
}

// A zero error returns infinity instead of dividing by zero. For example, a squared error of 6500
// over 100 samples gives an MSE of 65, and 10 log10(65025 / 65) ≈ 30.0 dB.
double psnr_of(double squared_error, uint64_t samples) {
    if (squared_error == 0) return std::numeric_limits<double>::infinity();
    const double mse = squared_error / static_cast<double>(samples);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Weights red (bits 16-23), green (bits 8-15) and blue (bits 0-7). The top byte is ignored.
double luma(uint32_t p) { return 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255); }

}  // namespace

// In one pass, sums the squared luma differences and the squared differences of the three colour
// bytes of every pixel. The overall figure divides by 3n samples because each pixel adds three
// terms. The top byte plays no part.
Psnr picture_psnr(const uint32_t* a, const uint32_t* b, uint32_t width, uint32_t height) {
    const uint64_t n = uint64_t{width} * height;
    double ey = 0, ergb = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const double dy = luma(a[i]) - luma(b[i]);
        ey += dy * dy;
        for (int shift = 0; shift < 24; shift += 8) {
            const double d = double((a[i] >> shift) & 255) - double((b[i] >> shift) & 255);
            ergb += d * d;
        }
    }
    return {psnr_of(ey, n), psnr_of(ergb, 3 * n)};
}

SourceClip::~SourceClip() {
    if (source_) GFileClose(source_);
}

std::unique_ptr<SourceClip> SourceClip::open(const std::string& name, uint32_t width, uint32_t height,
                                             std::string& error) {
    std::unique_ptr<SourceClip> c(new SourceClip);
    // Cleared before opening, so the error text holds only this call's messages.
    g_messages.clear();
    c->source_ = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                           "", collect);
    if (!c->source_) {
        error = "Can't open the source clip " + name + (g_messages.empty() ? "." : ": " + g_messages);
        return nullptr;
    }
    // Only a true-colour source of exactly the movie's size is kept. On these failures, the
    // unique_ptr's destructor closes the source.
    if (!c->source_->true_colour || c->source_->output_width != width ||
        c->source_->output_height != height) {
        error = "The source clip " + name + " is " + std::to_string(c->source_->output_width) + " x " +
                std::to_string(c->source_->output_height) + ", the movie " + std::to_string(width) + " x " +
                std::to_string(height) + ": no picture quality can be measured.";
        return nullptr;
    }
    return c;
}

uint32_t SourceClip::frames() const { return source_->output_frame_count; }

// next_ is the index of the next frame the source will deliver. Sequential requests read one frame
// each. An earlier frame resets the source and reads again from frame 0, which costs k + 1 reads.
bool SourceClip::frame(uint32_t k, std::vector<uint32_t>& pixels, std::string& error) {
    if (k >= frames()) {
        error = "The source clip has no frame " + std::to_string(k + 1) + ".";
        return false;
    }
    if (static_cast<int64_t>(k) < next_) {
        GFileReset(source_);
        next_ = 0;
    }
    g_messages.clear();
    while (next_ <= static_cast<int64_t>(k)) {
        // Every frame from next_ through k is read, but only the last one's output is copied. A
        // failed read reports the 1-based number of that frame and leaves next_ pointing at it.
        if (!GFileGet(source_, 0, 0, 0, 100, 1.0f, 0)) {
            error = "Can't read frame " + std::to_string(next_ + 1) + " of the source clip" +
                    (g_messages.empty() ? "." : ": " + g_messages);
            return false;
        }
        ++next_;
    }
    const uint32_t w = source_->output_width, h = source_->output_height;
    // The source rows are output_pitch bytes apart. The copy packs them w pixels apart, which is
    // the layout picture_psnr reads.
    pixels.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&pixels[size_t{y} * w], source_->output + size_t{y} * source_->output_pitch,
                    size_t{w} * 4);
    return true;
}

}  // namespace kvtana
