// Helpers of the frame-source tests: fixtures written by ImageMagick, its own
// RGB(A) dump of a file as the oracle, small Y4M clips, and a message callback
// that records what a source reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvt_input.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace fwtest {

inline bool have_imagemagick() {
    static const bool found = run_shell("command -v convert").status == 0;
    return found;
}

#define REQUIRE_IMAGEMAGICK() \
    if (!::fwtest::have_imagemagick()) GTEST_SKIP() << "ImageMagick (convert) is not installed"

// Runs `convert` with the given arguments (each quoted); fails the test when
// it does.
inline void convert(const std::vector<std::string>& args) {
    std::string line = "convert";
    for (const std::string& a : args) line.append(" ").append(shell_quoted(a));
    const ToolRun r = run_shell(line);
    ASSERT_EQ(r.status, 0) << line << "\n" << r.out;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// ImageMagick's own decode of `file`: 8-bit "rgb" or "rgba" samples, rows in
// the order the file's orientation gives (ImageMagick keeps a bottom-up Targa
// in stored order unless asked to orient it).
inline std::vector<uint8_t> magick_dump(const std::string& file, const std::string& dir, bool alpha = false) {
    const std::string out = dir + "/dump.raw";
    convert({file + "[0]", "-auto-orient", "-depth", "8", std::string(alpha ? "rgba:" : "rgb:") + out});
    return read_bytes(out);
}

// The delivered 32-bit picture as R, G, B (and A) samples, rows packed.
inline std::vector<uint8_t> delivered_rgb(const FrameSource& fs, bool alpha = false) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < fs.output_height; ++y) {
        const uint8_t* row = fs.output + size_t{y} * fs.output_pitch;
        for (uint32_t x = 0; x < fs.output_width; ++x) {
            const uint8_t* p = row + x * 4;
            out.insert(out.end(), {p[2], p[1], p[0]});
            if (alpha) out.push_back(p[3]);
        }
    }
    return out;
}

// Messages a source sent.
struct Message {
    std::string text;
    uint32_t kind;
};
inline std::vector<Message>& messages() {
    static std::vector<Message> m;
    return m;
}
inline uint8_t record_message(const char* text, uint32_t kind) {
    messages().push_back({text ? text : "", kind});
    return 0;
}
inline bool has_message(const std::string& text, uint32_t kind) {
    for (const Message& m : messages())
        if (m.text == text && m.kind == kind) return true;
    return false;
}
inline std::string all_messages() {
    std::string s;
    for (const Message& m : messages()) s += std::to_string(m.kind) + ": " + m.text + "\n";
    return s;
}

// Opens with the defaults of a plain true-colour read.
inline FrameSource* open_plain(const std::string& name, uint32_t flags = 0, uint32_t start = 0,
                               uint32_t end = 0, uint32_t fn = 0, uint32_t fd = 0, uint32_t an = 0,
                               uint32_t ad = 0) {
    return GFileOpen(name.c_str(), flags, fn, fd, an, ad, 0, 0, 0, 0, 0, 0, start, end, 0, 0, 256, 0, 0, 0,
                     nullptr, nullptr, record_message);
}

struct SourceCloser {
    void operator()(FrameSource* fs) const { GFileClose(fs); }
};
using Source = std::unique_ptr<FrameSource, SourceCloser>;

inline uint8_t get(FrameSource* fs) { return GFileGet(fs, 0, 0, 0, 100, 1.0f, 0); }

// A Y4M clip whose frame k is flat luma `base + step * k` (4:2:0, neutral
// chroma), so that each delivered frame tells which source frame it shows.
inline std::string y4m_clip(uint32_t w, uint32_t h, uint32_t frames, const std::string& rate,
                            uint32_t base = 16, uint32_t step = 1) {
    std::string s =
        "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F" + rate + " Ip A1:1 C420jpeg\n";
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (uint32_t k = 0; k < frames; ++k) {
        s += "FRAME\n";
        s += std::string(size_t{w} * h, static_cast<char>((base + step * k) & 255));
        s += std::string(2 * cw * ch, static_cast<char>(128));
    }
    return s;
}

// The luma level of the delivered picture's first pixel, back from gray RGB.
inline uint32_t gray_level(const FrameSource& fs) { return fs.output[1]; }

}  // namespace fwtest
