// The encoder's exact output on small synthetic clips, pinned by a hash of the
// file: work on speed must leave every byte as it was, with any processor
// count. A change to the hash is a change of the encoder's output and has to
// be meant as one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orvomake.h"
#include "tests/frame/synthetic_clip.h"
#include "tests/support/test_env.h"

namespace {

struct PinnedClip {
    const char* name;
    uint32_t width, height, frames, target, preview, option;
    uint64_t hash;  // FNV-1a of the whole file
};

uint64_t fnv1a(const std::vector<char>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<char> encode(const PinnedClip& c, const std::string& path, int32_t processors) {
    const int32_t before = OrvoMakeSetMaxCPUs(processors);
    OrvoMakeSession* s = OrvoMake(path.c_str(), static_cast<int32_t>(c.width * 4), c.width, c.height,
                                  c.frames, 0, c.option, 25, 1, 0, nullptr, c.preview, nullptr);
    if (s) {
        for (uint32_t f = 0; f < c.frames; ++f) {
            const std::vector<uint32_t> px = fwtest::synthetic_frame(c.width, c.height, f, c.frames);
            OrvoMakePutVideo(s, c.target, 3 * c.target, f == 0, px.data());
        }
        OrvoMakeClose(s, 0);
    }
    OrvoMakeSetMaxCPUs(before);
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EncoderOutput, PinnedOnSyntheticClips) {
    const PinnedClip clips[] = {
        {"96 x 64, 10 frames", 96, 64, 10, 3000, 4, 0, 11814193379090690906ull},
        {"80 x 48 with alpha, 6 frames", 80, 48, 6, 1500, 4, 1000, 16544640998023747050ull},
    };
    fwtest::ScratchDir dir;
    for (const PinnedClip& c : clips) {
        for (int32_t processors : {1, 2}) {
            const std::vector<char> file = encode(c, dir.file("pin.orv"), processors);
            ASSERT_FALSE(file.empty()) << c.name;
            EXPECT_EQ(fnv1a(file), c.hash)
                << c.name << ", " << processors << " processors, " << file.size() << " bytes";
        }
    }
}

}  // namespace
