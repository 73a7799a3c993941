// Catching the encoder session's reconstruction of every stored frame, and
// checking that a reader decodes a file to exactly those pictures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "orvomake.h"
#include "orvomake/session/frame_coder.h"

namespace fwtest {

// One stored frame as the encoder reconstructed it: the planes Y, Cr, Cb and
// alpha at their padded sizes (empty when not coded), and the frame's error
// as the session recorded it.
struct ReconFrame {
    std::vector<uint8_t> planes[4];
    uint64_t error = 0;
};

// While one of these lives, the session's batch coder is wrapped so that every
// stored frame's reconstruction is kept (caught when the next frame starts,
// or after the batch). Sessions must be opened with `progress` as their
// callback. One at a time.
class ReconCapture {
public:
    ReconCapture();
    ~ReconCapture();
    ReconCapture(const ReconCapture&) = delete;
    ReconCapture& operator=(const ReconCapture&) = delete;

    static int32_t progress(int32_t kind, OrvoMakeSession* session, const char* text);

    const std::map<uint32_t, ReconFrame>& frames() const { return frames_; }
    void clear() { frames_.clear(); }

private:
    void capture(OrvoMakeSession* session);
    friend struct ReconCaptureHooks;

    std::map<uint32_t, ReconFrame> frames_;
    fw::BatchCoder previous_coder_;
};

// Decodes every frame of the Orvo file at `path` (made from a width x height
// picture with the session option code `option`) and expects each coded plane
// to equal the captured reconstruction, sample for sample.
void expect_decodes_to_reconstruction(const std::string& path, const std::map<uint32_t, ReconFrame>& recon,
                                      uint32_t width, uint32_t height, uint32_t option);

}  // namespace fwtest
