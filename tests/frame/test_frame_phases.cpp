// The phases of frame encoding as the session's callback sees them, for
// colour, grayscale and alpha sessions, and what cancel (1) and abort (2)
// requested during a phase do to the frame and the file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "orvomake.h"
#include "tests/frame/synthetic_clip.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

struct Seen {
    std::string text;
    int32_t frame;
};

struct Script {
    std::vector<Seen> seen;
    std::string stop_text;  // answer at the first report of this text on stop_frame...
    int32_t stop_frame = -1;
    int32_t stop_with = 0;  // ...with cancel (non-zero return) or by storing an abort
    int32_t frame = -1;     // frame of the last "Compressing"
    bool stopped = false;
};

Script g;

int32_t callback(int32_t kind, OrvoMakeSession* s, const char* text) {
    if (kind != ORVOMAKE_PROGRESS) return 0;
    g.seen.push_back({text, OrvoMakeStatusOf(s)->current_frame});
    if (std::strcmp(text, "Compressing") == 0) g.frame = OrvoMakeStatusOf(s)->current_frame;
    if (g.stopped || g.frame != g.stop_frame || g.stop_text != text) return 0;
    g.stopped = true;
    if (g.stop_with == ORVOMAKE_ABORT) {
        OrvoMakeStatusOf(s)->cancel = ORVOMAKE_ABORT;
        return 0;
    }
    return 1;
}

// Encodes `frames` frames of 48 x 40 (frame 0 a key frame) with the option
// code; returns the closed file's length.
uint64_t encode(const std::string& path, uint32_t option, uint32_t frames, uint32_t preview,
                OrvoMakeSession** out = nullptr) {
    OrvoMakeSession* s =
        OrvoMake(path.c_str(), 48 * 4, 48, 40, frames, 0, option, 25, 1, 0, nullptr, preview, callback);
    if (!s) return 0;
    for (uint32_t f = 0; f < frames; ++f) {
        const std::vector<uint32_t> px = fwtest::synthetic_frame(48, 40, f, frames);
        OrvoMakePutVideo(s, 1500, 4500, f == 0, px.data());
    }
    if (out) *out = s;
    return out ? 0 : OrvoMakeClose(s, 0);
}

std::vector<std::string> frame_phases(bool chroma, bool alpha) {
    std::vector<std::string> p = {"Compressing", "Compressing Y plane"};
    if (chroma) p.insert(p.end(), {"Compressing Cr plane", "Compressing Cb plane"});
    if (alpha) p.push_back("Compressing alpha plane");
    p.push_back("Compressing Y high-plane");
    if (chroma) p.push_back("Compressing Cr high-plane");
    if (alpha) p.push_back("Compressing alpha high-plane");
    p.insert(p.end(), {"Allocating bandwidth", "Merging multi-resolution planes", "Encoding Y plane"});
    if (chroma) p.insert(p.end(), {"Encoding Cr plane", "Encoding Cb plane"});
    if (alpha) p.push_back("Encoding alpha plane");
    return p;
}

TEST(FramePhases, ReportedInOrderForEachKindOfSession) {
    struct Case {
        const char* name;
        uint32_t option;
        bool chroma, alpha;
    };
    const Case cases[] = {
        {"colour", 0, true, false},
        {"grayscale", 100, false, false},
        {"colour with alpha", 1000, true, true},
        {"grayscale with alpha", 1100, false, true},
    };
    fwtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g = Script{};
        ASSERT_GT(encode(dir.file("p.orv"), c.option, 3, 2), 0u);
        // Key frame and two predicted frames report the same phases.
        const std::vector<std::string> one = frame_phases(c.chroma, c.alpha);
        std::vector<std::string> expect;
        for (int f = 0; f < 3; ++f) expect.insert(expect.end(), one.begin(), one.end());
        std::vector<std::string> texts;
        for (const Seen& s : g.seen) {
            texts.push_back(s.text);
            // The per-frame report carries the frame number, the phases -1.
            if (s.text == "Compressing")
                EXPECT_GE(s.frame, 0);
            else
                EXPECT_EQ(s.frame, -1) << s.text;
        }
        EXPECT_EQ(texts, expect);
    }
}

TEST(FramePhases, CancelDuringAPhaseKeepsTheFrameAndStops) {
    const char* phases[] = {"Compressing Cb plane", "Allocating bandwidth", "Encoding Y plane",
                            "Encoding Cb plane"};
    fwtest::ScratchDir dir;
    for (const char* phase : phases) {
        SCOPED_TRACE(phase);
        g = Script{};
        g.stop_text = phase;
        g.stop_frame = 1;
        g.stop_with = ORVOMAKE_CANCEL;
        const std::string path = dir.file("c.orv");
        OrvoMakeSession* s = nullptr;
        encode(path, 0, 4, 8, &s);  // one final batch of four frames
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(OrvoMakeStatusOf(s)->cancel, ORVOMAKE_CANCEL);
        EXPECT_EQ(OrvoMakeStatusOf(s)->error, 0);
        EXPECT_EQ(OrvoMakeStatusOf(s)->stored, 2u);  // frame 1 was finished, 2 and 3 were not started
        EXPECT_GT(OrvoMakeClose(s, 0), 0u);
        EXPECT_TRUE(fs::exists(path));
    }
}

TEST(FramePhases, AbortDuringAPhaseFailsTheFrameAndDiscardsTheFile) {
    const char* phases[] = {"Compressing",
                            "Compressing Y plane",
                            "Compressing Cr high-plane",
                            "Merging multi-resolution planes",
                            "Encoding Cr plane",
                            "Encoding Cb plane"};
    fwtest::ScratchDir dir;
    for (const char* phase : phases) {
        SCOPED_TRACE(phase);
        g = Script{};
        g.stop_text = phase;
        g.stop_frame = 1;
        g.stop_with = ORVOMAKE_ABORT;
        const std::string path = dir.file("a.orv");
        OrvoMakeSession* s = nullptr;
        encode(path, 0, 4, 8, &s);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(OrvoMakeStatusOf(s)->error, 0);
        EXPECT_EQ(OrvoMakeStatusOf(s)->stored, 1u);  // frame 1 was not written
        // No report follows the one that found the abort.
        EXPECT_EQ(g.seen.back().text, phase);
        EXPECT_EQ(OrvoMakeClose(s, 0), 0u);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(path + ".tmp"));
    }
}

}  // namespace
