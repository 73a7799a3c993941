// The clip a movie was made from, read through a frame source as 32-bit
// pixels, and the picture quality of decoded frames against it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FrameSource;

namespace kvtana {

// Peak signal-to-noise ratio in dB of 8-bit samples; infinite for equal
// pictures.
struct Psnr {
    double y = 0;        // of the luma 0.299 R + 0.587 G + 0.114 B
    double overall = 0;  // of the red, green and blue samples together
};

// Both pictures: width x height pixels (B, G, R, x), rows `width` apart.
Psnr picture_psnr(const uint32_t* a, const uint32_t* b, uint32_t width, uint32_t height);

class SourceClip {
public:
    // Opens any input a frame source reads; the picture must have the size
    // given. Null with the reason otherwise.
    static std::unique_ptr<SourceClip> open(const std::string& name, uint32_t width, uint32_t height,
                                            std::string& error);
    ~SourceClip();
    SourceClip(const SourceClip&) = delete;
    SourceClip& operator=(const SourceClip&) = delete;

    uint32_t frames() const;
    // Source frame k (0-based), read forwards; going back restarts the clip.
    // False with the reason when the frame cannot be read.
    bool frame(uint32_t k, std::vector<uint32_t>& pixels, std::string& error);

private:
    SourceClip() = default;
    FrameSource* source_ = nullptr;
    int64_t next_ = 0;
};

}  // namespace kvtana
