// Round trips through the encoder session: every frame the reader decodes from
// a compressed file equals, sample for sample, the reconstruction the encoder
// kept for that frame (colour, alpha, grayscale, odd sizes, every scaling code).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "kvt_reader.h"
#include "kvtutil/reader/reader_record.h"
#include "orvomake.h"
#include "orvomake/session/frame_coder.h"
#include "tests/support/test_env.h"

namespace {

struct Recon {
    std::vector<uint8_t> planes[4];  // Y, Cr, Cb, alpha, padded sizes
};

std::map<uint32_t, Recon> g_recon;  // by 0-based frame
fw::BatchCoder g_inner = nullptr;

// The reconstruction the session holds of its most recently stored frame.
void capture(OrvoMakeSession* s) {
    if (!s || s->stored == 0 || g_recon.count(s->stored - 1)) return;
    Recon& r = g_recon[s->stored - 1];
    for (int p = 0; p < 4; ++p) {
        const uint8_t* plane = s->recon[s->recon_index][p];
        if (!plane) continue;
        const bool chroma = p == ORVOMAKE_PLANE_CR || p == ORVOMAKE_PLANE_CB;
        const size_t bytes = chroma ? size_t{s->chroma_width} * s->chroma_height : size_t{s->luma_width} * s->luma_height;
        r.planes[p].assign(plane, plane + bytes);
    }
}

// Frames coded inside one batch are caught when the next one starts.
int32_t progress(int32_t kind, OrvoMakeSession* s, const char* text) {
    if (kind == ORVOMAKE_PROGRESS && text && std::strcmp(text, "Compressing") == 0) capture(s);
    return 0;
}

void capturing_coder(fw::Session& s, bool final) {
    g_inner(s, final);
    capture(&s);
}

std::vector<uint32_t> picture(uint32_t w, uint32_t h, uint32_t frame, std::mt19937& rng) {
    std::vector<uint32_t> px(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t b = (x * 7 + frame * 5) & 255, g = (y * 11 + frame * 3) & 255, r = (x * y + frame) & 255;
            px[y * w + x] = (rng() & 0xFF000000u) | r << 16 | g << 8 | b;
        }
    }
    return px;
}

TEST(RoundTrip, DecodedFramesEqualTheEncodersReconstruction) {
    struct Case {
        const char* name;
        uint32_t width, height, option, key_interval, frames;
    };
    const Case cases[] = {
        {"colour, odd size", 37, 23, 0, 3, 7},
        {"alpha", 24, 16, 1000, 0, 5},
        {"grayscale", 41, 9, 100, 2, 5},
        {"grayscale with alpha", 16, 30, 1100, 0, 4},
        {"height doubled", 20, 12, 1, 0, 3},
        {"height interlaced", 20, 12, 2, 0, 3},
        {"width doubled", 20, 12, 3, 0, 3},
        {"both doubled", 20, 12, 4, 0, 3},
        {"width doubled, interlaced", 20, 12, 5, 0, 3},
    };
    fwtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_recon.clear();
        g_inner = fw::CurrentBatchCoder();
        const fw::BatchCoder previous = fw::SetBatchCoder(capturing_coder);
        const std::string path = dir.file("round.orv");
        OrvoMakeSession* s = OrvoMake(path.c_str(), static_cast<int32_t>(c.width * 4), c.width, c.height, c.frames,
                                      c.key_interval, c.option, 25, 1, 0, nullptr, 2, progress);
        ASSERT_NE(s, nullptr);
        std::mt19937 rng(c.width * 100 + c.option);
        for (uint32_t f = 0; f < c.frames; ++f) {
            const std::vector<uint32_t> px = picture(c.width, c.height, f, rng);
            OrvoMakePutVideo(s, 4000, 8000, f == 0, px.data());
        }
        ASSERT_GT(OrvoMakeClose(s, 0), 0u);
        fw::SetBatchCoder(previous);
        ASSERT_EQ(g_recon.size(), c.frames);

        OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000);
        ASSERT_NE(r, nullptr) << OrvoReaderLastError();
        ASSERT_EQ(r->frames, c.frames);
        const uint32_t mode = c.option % 100;
        EXPECT_EQ((r->flags >> 28) & 7, mode);
        EXPECT_EQ(r->width, c.width * (mode >= 3 ? 2 : 1));
        EXPECT_EQ(r->height, c.height * (mode == 1 || mode == 2 || mode == 4 || mode == 5 ? 2 : 1));
        const auto& x = *fw::record_of(r);
        const uint32_t lw = (c.width + 7) & ~7u, lh = (c.height + 7) & ~7u;
        const uint32_t cw = ((c.width + 1) / 2 + 7) & ~7u, ch = ((c.height + 1) / 2 + 7) & ~7u;
        const bool gray = (c.option / 100) % 10 != 0, alpha = c.option >= 1000;
        for (uint32_t f = 0; f < c.frames; ++f) {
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
                {ORVOMAKE_PLANE_Y, set, x.luma_width, lw, lh, true},
                {ORVOMAKE_PLANE_CR, set + luma_bytes, x.luma_width / 2, cw, ch, !gray},
                {ORVOMAKE_PLANE_CB, set + luma_bytes + luma_bytes / 4, x.luma_width / 2, cw, ch, !gray},
                {ORVOMAKE_PLANE_ALPHA, x.alpha[x.plane_set], x.luma_width, lw, lh, alpha},
            };
            for (const auto& p : planes) {
                if (!p.present) continue;
                const std::vector<uint8_t>& want = g_recon[f].planes[p.index];
                ASSERT_EQ(want.size(), size_t{p.w} * p.h) << "plane " << p.index;
                ASSERT_NE(p.base, nullptr);
                for (uint32_t y = 0; y < p.h; ++y) {
                    ASSERT_EQ(std::memcmp(p.base + size_t{y} * p.pitch, want.data() + size_t{y} * p.w, p.w), 0)
                        << "plane " << p.index << " row " << y;
                }
            }
            OrvoReaderStep(r);
        }
        OrvoReaderClose(r);
    }
}

}  // namespace
