/*
 * Captures the encoder's reconstructed frames during a test, then checks that the reader decodes
 * the file to exactly those pixels. Creating a ReconCapture wraps the current batch coder in a
 * hook that runs it and then snapshots the session; progress offers a second trigger on the
 * Compressing message. Both triggers go through one global pointer, so only one capture can be
 * active at a time, and the destructor restores the previous coder.
 * expect_decodes_to_reconstruction opens the file, decodes the frames in order and compares each
 * present plane row by row with the stored copy.
 */
#include "tests/support/recon_capture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kvt_reader.h"
#include "kvtutil/reader/reader_record.h"
#include "orvomake/session/session.h"

namespace fwtest {

namespace {
// Shared by the static hooks, which carry no state of their own.
ReconCapture* g_active = nullptr;
fw::BatchCoder g_inner = nullptr;
}  // namespace

struct ReconCaptureHooks {
    static void coder(fw::Session& s, bool final) {
        g_inner(s, final);
        if (g_active) g_active->capture(fw::handle_of(&s));
    }
};

ReconCapture::ReconCapture() {
    g_active = this;
    // The inner coder is read before SetBatchCoder replaces it, so the hook calls the coder that
    // was in place before.
    g_inner = fw::CurrentBatchCoder();
    previous_coder_ = fw::SetBatchCoder(ReconCaptureHooks::coder);
}

ReconCapture::~ReconCapture() {
    fw::SetBatchCoder(previous_coder_);
    g_active = nullptr;
}

int32_t ReconCapture::progress(int32_t kind, OrvoMakeSession* s, const char* text) {
    if (g_active && kind == ORVOMAKE_PROGRESS && text && std::strcmp(text, "Compressing") == 0)
        g_active->capture(s);
    return 0;
}

void ReconCapture::capture(OrvoMakeSession* handle) {
    const fw::Session* s = handle ? fw::session_of(handle) : nullptr;
    // Frames are keyed by stored - 1, the index of the latest stored frame; the first capture of a
    // frame wins and later ones are ignored.
    if (!s || s->stored == 0 || frames_.count(s->stored - 1)) return;
    ReconFrame& f = frames_[s->stored - 1];
    f.error = s->frame_error[s->stored - 1];
    for (int p = 0; p < 4; ++p) {
        const uint8_t* plane = s->recon[s->recon_index][p];
        if (!plane) continue;
        const bool chroma = p == fw::kPlaneCr || p == fw::kPlaneCb;
        const size_t bytes =
            chroma ? size_t{s->chroma_width} * s->chroma_height : size_t{s->luma_width} * s->luma_height;
        f.planes[p].assign(plane, plane + bytes);
    }
}

void expect_decodes_to_reconstruction(const std::string& path, const std::map<uint32_t, ReconFrame>& recon,
                                      uint32_t width, uint32_t height, uint32_t option) {
    OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000);
    ASSERT_NE(r, nullptr) << OrvoReaderLastError();
    ASSERT_EQ(r->frames, recon.size());
    const auto& x = *fw::record_of(r);
    // Plane sizes are rounded up to multiples of 8: a width of 17 gives luma 24, and chroma
    // (17+1)/2 = 9 rounds to 16.
    const uint32_t lw = (width + 7) & ~7u, lh = (height + 7) & ~7u;
    const uint32_t cw = ((width + 1) / 2 + 7) & ~7u, ch = ((height + 1) / 2 + 7) & ~7u;
    // Option digits choose the planes: a non-zero hundreds digit skips chroma, and 1000 or above
    // adds alpha.
    const bool gray = (option / 100) % 10 != 0, alpha = option >= 1000;
    for (uint32_t f = 0; f < r->frames; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(OrvoReaderDecodeFrame(r), 0u);
        const uint8_t* set = x.planes[x.plane_set];
        const size_t luma_bytes = size_t{x.luma_width} * x.luma_height;
        const struct {
            int index;
            const uint8_t* base;
            uint32_t pitch, w, h;
            bool present;
        } planes[] = {
            {fw::kPlaneY, set, x.luma_width, lw, lh, true},
            {fw::kPlaneCr, set + luma_bytes, x.luma_width / 2, cw, ch, !gray},
            {fw::kPlaneCb, set + luma_bytes + luma_bytes / 4, x.luma_width / 2, cw, ch, !gray},
            {fw::kPlaneAlpha, x.alpha[x.plane_set], x.luma_width, lw, lh, alpha},
        };
        for (const auto& p : planes) {
            if (!p.present) continue;
            const std::vector<uint8_t>& want = recon.at(f).planes[p.index];
            ASSERT_EQ(want.size(), size_t{p.w} * p.h) << "plane " << p.index;
            ASSERT_NE(p.base, nullptr);
            // Each decoded row starts at the reader's pitch, while the stored rows are packed at
            // width w, so only w bytes per row are compared.
            for (uint32_t y = 0; y < p.h; ++y) {
                ASSERT_EQ(std::memcmp(p.base + size_t{y} * p.pitch, want.data() + size_t{y} * p.w, p.w), 0)
                    << "plane " << p.index << " row " << y;
            }
        }
        OrvoReaderStep(r);
    }
    OrvoReaderClose(r);
}

}  // namespace fwtest
