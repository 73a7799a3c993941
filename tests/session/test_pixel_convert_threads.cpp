// Pixel conversion spread over worker threads gives the planes of the
// conversion on the calling thread alone, byte for byte, padding included.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orvomake/core/session_setup.h"
#include "orvomake/core/worker_pool.h"
#include "orvomake/session/pixel_convert.h"

namespace {

// The four padded planes of one conversion, compared whole so padding differences also show.
struct Planes {
    std::vector<uint8_t> y, cr, cb, a;
};

struct Case {
    const char* name;
    uint32_t width, height;
    uint32_t pitch_extra;  // pixels beyond the width in each row
    bool bottom_up;        // negative pitch
    // A false flag passes a null target for that plane, so the plane is left at its fill value.
    bool chroma, alpha;
};

// Converts with or without a worker pool into planes prefilled with 0xEE; bytes that no run writes
// must then match as well.
Planes convert(const Case& c, const std::vector<uint32_t>& pixels, fw::WorkerPool* pool) {
    fw::PlaneSizes size;
    EXPECT_TRUE(fw::ComputePlaneSizes(c.width, c.height, size));
    Planes p;
    p.y.assign(size_t{size.luma_width} * size.luma_height, 0xEE);
    p.a = p.y;
    p.cr.assign(size_t{size.chroma_width} * size.chroma_height, 0xEE);
    p.cb = p.cr;
    fw::PlaneTargets t;
    t.y = p.y.data();
    t.cr = c.chroma ? p.cr.data() : nullptr;
    t.cb = c.chroma ? p.cb.data() : nullptr;
    t.alpha = c.alpha ? p.a.data() : nullptr;
    t.luma_width = size.luma_width;
    t.luma_height = size.luma_height;
    t.chroma_width = size.chroma_width;
    t.chroma_height = size.chroma_height;
    const auto row = static_cast<int32_t>(c.width + c.pitch_extra);
    // For a bottom-up source the start pointer is the last stored row and the pitch is negative,
    // so rows are read upward in memory.
    const uint32_t* top = pixels.data() + (c.bottom_up ? size_t(row) * (c.height - 1) : 0);
    fw::ConvertFrame(reinterpret_cast<const uint8_t*>(top), (c.bottom_up ? -row : row) * 4, c.width, c.height,
                     t, pool);
    return p;
}

TEST(PixelConvertThreads, SameAsOneThreadForEveryShape) {
    // The shapes cover a single pixel, fewer rows than bands, odd sizes with extra pitch,
    // bottom-up sources with alpha, grayscale, and large frames.
    const Case cases[] = {
        {"one pixel", 1, 1, 0, false, true, false},    {"fewer rows than bands", 17, 5, 0, false, true, true},
        {"odd sizes", 61, 37, 3, false, true, false},  {"bottom-up with alpha", 64, 48, 0, true, true, true},
        {"grayscale", 40, 33, 0, false, false, false}, {"720p", 1280, 720, 0, false, true, false},
        {"odd large", 1281, 721, 7, true, true, true},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pixels(size_t{c.width + c.pitch_extra} * c.height);
        for (uint32_t& p : pixels) p = static_cast<uint32_t>(rng());
        // The reference conversion runs on the calling thread with no pool.
        const Planes alone = convert(c, pixels, nullptr);
        for (uint32_t processors : {1u, 2u, 4u}) {
            SCOPED_TRACE(processors);
            // Pools of 1, 2 and 4 workers must all produce the same bytes as the reference.
            fw::WorkerPool pool(processors);
            const Planes shared = convert(c, pixels, &pool);
            EXPECT_EQ(shared.y, alone.y);
            EXPECT_EQ(shared.cr, alone.cr);
            EXPECT_EQ(shared.cb, alone.cb);
            EXPECT_EQ(shared.a, alone.a);
        }
    }
}

}  // namespace
