// orvoconv's Y4M and raw-frame outputs from inputs other than Orvo movies: the
// planes are exactly OrvoMakeConvertPixels of the input's pictures (a Zembra
// movie as its reader decodes it, stills ImageMagick wrote, an AVI), odd sizes
// included; damaged inputs and misused switches fail with their message, the
// designed exit code and no output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvt_zembra.h"
#include "orvomake.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using fwtest::run_shell;
using fwtest::tool_command;
using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, so later size
// or content checks fail rather than throw.
Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before any tool is run on it.
void write_bytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A picture of 32-bit pixels (blue, green, red, alpha).
struct Picture {
    // Sizes in pixels; bgra holds w * h * 4 bytes with rows packed and no padding, so the row
    // pitch is always 4 * w.
    uint32_t w = 0, h = 0;
    Bytes bgra;
};

// Colours that differ in every pixel and channel, so that a swapped channel,
// a shifted row or a wrong chroma pairing shows.
Picture pattern(uint32_t w, uint32_t h, uint32_t seed) {
    // size_t{w} widens before multiplying, so w * h * 4 is not computed in 32 bits.
    Picture p{w, h, Bytes(size_t{w} * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* px = &p.bgra[(size_t{y} * w + x) * 4];
            // Each channel wraps to 8 bits through the cast; for example x = 1, y = 0, seed = 0
            // gives blue 37, green 73 and red 141.
            px[0] = static_cast<uint8_t>(x * 37 + y * 11 + seed * 5);
            px[1] = static_cast<uint8_t>(x * 13 + y * 29 + seed * 3 + 60);
            px[2] = static_cast<uint8_t>((x ^ y) * 21 + seed * 7 + 120);
            // Alpha is always opaque, so the raw BGRA output of a still can be compared byte for
            // byte with bgra.
            px[3] = 0xFF;
        }
    return p;
}

// A binary P6 file with maxval 255 holds RGB triples, so each pixel's blue and red are swapped and
// alpha is dropped.
void write_ppm(const std::string& path, const Picture& p) {
    const std::string head = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    for (size_t i = 0; i < p.bgra.size(); i += 4)
        b.insert(b.end(), {p.bgra[i + 2], p.bgra[i + 1], p.bgra[i]});
    write_bytes(path, b);
}

// The Y4M frame OrvoMakeConvertPixels makes of a picture: Y', Cb, Cr.
Bytes planes_of(const Picture& p) {
    // Chroma sizes round up, so an odd edge still gets a sample: 13 x 11 gives 7 x 6 chroma, and a
    // frame of 143 + 2 * 42 = 227 bytes.
    const uint32_t cw = (p.w + 1) / 2, ch = (p.h + 1) / 2;
    Bytes out(size_t{p.w} * p.h + 2 * size_t{cw} * ch);
    uint8_t* y = out.data();
    // Y', Cb and Cr lie back to back as in a Y4M frame body, and Cr starts cw * ch bytes after Cb.
    uint8_t* cb = y + size_t{p.w} * p.h;
    // Source pitch 4 * w and plane pitches w and cw leave no padding; a result of 1 is success,
    // and 0 is a refusal.
    EXPECT_EQ(OrvoMakeConvertPixels(p.bgra.data(), static_cast<int32_t>(p.w * 4), p.w, p.h, y, p.w, cb,
                                    cb + size_t{cw} * ch, cw),
              1);
    return out;
}

// A YUV4MPEG2 file as header line and frames (planes without "FRAME\n").
struct Y4m {
    std::string header;
    std::vector<Bytes> frames;
};

// The header is everything before the first newline; with no newline the result is empty and has
// no frames.
Y4m parse_y4m(const Bytes& file, uint32_t w, uint32_t h) {
    Y4m r;
    const auto end = std::find(file.begin(), file.end(), uint8_t{'\n'});
    if (end == file.end()) return r;
    r.header.assign(file.begin(), end);
    size_t pos = static_cast<size_t>(end - file.begin()) + 1;
    // The 4:2:0 frame size, using the same rounding as planes_of.
    const size_t frame = size_t{w} * h + 2 * size_t{(w + 1) / 2} * ((h + 1) / 2);
    // Stops when a marker plus a whole frame no longer fit; any leftover bytes then fail the check
    // after the loop.
    while (pos + 6 + frame <= file.size()) {
        // Each frame must start with exactly "FRAME\n", so a frame line with parameters is
        // reported as a failure.
        EXPECT_EQ(std::string(file.begin() + static_cast<ptrdiff_t>(pos),
                              file.begin() + static_cast<ptrdiff_t>(pos) + 6),
                  "FRAME\n");
        pos += 6;
        r.frames.emplace_back(file.begin() + static_cast<ptrdiff_t>(pos),
                              file.begin() + static_cast<ptrdiff_t>(pos + frame));
        pos += frame;
    }
    EXPECT_EQ(pos, file.size()) << "bytes after the last whole frame";
    return r;
}

// A 4:4:4 YUV4MPEG2 clip for zemb: a square moving over a gradient, then a
// cut to another scene (so the movie changes palette).
void write_clip(const std::string& path, uint32_t w, uint32_t h, uint32_t frames) {
    // C444 means three full-size planes, 3 * w * h bytes per frame.
    const std::string text =
        "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip A1:1 C444\n";
    Bytes b(text.begin(), text.end());
    for (uint32_t k = 0; k < frames; ++k) {
        const std::string f = "FRAME\n";
        b.insert(b.end(), f.begin(), f.end());
        for (uint32_t plane = 0; plane < 3; ++plane)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // The first half of the frames is one scene and the rest another; with 8
                    // frames, k = 0 to 3 is the first.
                    const bool first_scene = k < frames / 2;
                    // A 6 x 6 square moves 2 pixels right per frame; at k = 3 it covers x = 6 to
                    // 11.
                    const bool square = x >= 2 * k && x < 2 * k + 6 && y >= 2 && y < 8;
                    uint32_t v = 128;
                    // Every value stays below 256 for the sizes used here, so the cast does not
                    // wrap (32 wide: 30 + 5 * 31 = 185).
                    if (plane == 0) v = first_scene ? (square ? 220 : 30 + 5 * x) : 50 + 3 * y;
                    if (plane == 1) v = first_scene ? 100 + y : 170 + x % 5;
                    if (plane == 2) v = first_scene ? 150 : 80 + y;
                    b.push_back(static_cast<uint8_t>(v));
                }
    }
    write_bytes(path, b);
}

// Every picture of a Zembra movie as its reader decodes it, as 32-bit pixels
// through the palette in force.
std::vector<Picture> zembra_pictures(const std::string& path) {
    std::vector<Picture> out;
    ZembMovie* m = ZembOpen(path.c_str(), 0, 0);
    if (!m) {
        ADD_FAILURE() << "the Zembra reader refused " << path;
        return out;
    }
    // One palette index per pixel, for the whole picture, which the reader fills on each decode.
    Bytes indices(size_t{m->width} * m->height);
    EXPECT_EQ(ZembAttachBuffer(m, 0, 0, m->width, m->height, indices.data(), 0), 1u);
    for (uint32_t f = 0; f < m->frames; ++f) {
        // 0 is expected as the decode result for each of the movie's frames.
        EXPECT_EQ(ZembDecodeFrame(m), 0u) << "frame " << f;
        Picture p{m->width, m->height, Bytes(indices.size() * 4)};
        for (size_t i = 0; i < indices.size(); ++i) {
            // The palette holds three bytes per entry, read in the order red, green, blue, and is
            // read after each decode, so each frame uses the palette in force for it.
            const uint8_t* rgb = &m->palette[3 * size_t{indices[i]}];
            p.bgra[4 * i] = rgb[2], p.bgra[4 * i + 1] = rgb[1], p.bgra[4 * i + 2] = rgb[0],
                       p.bgra[4 * i + 3] = 0xFF;
        }
        out.push_back(std::move(p));
        // Moves the reader on to the next frame, which the following ZembDecodeFrame then decodes.
        ZembAdvance(m);
    }
    ZembClose(m);
    return out;
}

class OrvoconvPlanes : public ::testing::Test {
protected:
    // Gives each test its own directory for the inputs and outputs it makes.
    fwtest::ScratchDir dir_;
};

// zemb then orvoconv: every Y4M frame is, sample for sample, the pixel
// conversion of the picture the Zembra reader decodes (even and odd sizes).
TEST_F(OrvoconvPlanes, ZembraToY4mIsTheConversionOfTheDecodedPictures) {
    struct Case {
        uint32_t w, h;
    };
    // An even and an odd size; 13 x 11 checks the rounded-up chroma at the right and bottom edges.
    for (const Case c : {Case{32, 24}, Case{13, 11}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // Each case reuses the same names, which is why /o is passed so the second case can
        // overwrite the first case's files.
        const std::string clip = dir_.file("clip.y4m"), zmb = dir_.file("clip.zmb"),
                          out = dir_.file("out.y4m");
        write_clip(clip, c.w, c.h, 8);
        auto r = run_shell(tool_command("zemb", {clip, zmb, "/o"}));
        ASSERT_EQ(r.status, 0) << r.out;
        r = run_shell(tool_command("orvoconv", {zmb, out, "/o"}));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Converted 8 of 8 frames"), std::string::npos) << r.out;
        const std::vector<Picture> pictures = zembra_pictures(zmb);
        ASSERT_EQ(pictures.size(), 8u);
        // The expected size comes from the decoded movie, not from the case.
        const uint32_t w = pictures[0].w, h = pictures[0].h;
        const Y4m y4m = parse_y4m(read_bytes(out), w, h);
        // The output is 4:2:0 with JPEG siting and limited range, even though the clip is 4:4:4.
        EXPECT_EQ(y4m.header, "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) +
                                  " F25:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED");
        ASSERT_EQ(y4m.frames.size(), pictures.size());
        for (size_t f = 0; f < pictures.size(); ++f)
            EXPECT_EQ(y4m.frames[f], planes_of(pictures[f])) << "frame " << f;
    }
}

// Stills written by ImageMagick (lossless kinds) and an AVI made of them: the Y4M frame is the
// conversion of the known pixels, and the raw frame the pixels themselves.
TEST_F(OrvoconvPlanes, StillsAndAviToY4mAndRawFrames) {
    struct Case {
        const char* name;
        const char* ext;  // the still ImageMagick writes
        bool through_avi;
        uint32_t w, h;
    };
    // The one-pixel case gives 1 x 1 chroma and a 3-byte frame.
    const Case cases[] = {
        {"png", ".png", false, 16, 8},
        {"png, odd width and height", ".png", false, 7, 5},
        {"bmp, odd height", ".bmp", false, 10, 3},
        {"pcx, odd width", ".pcx", false, 9, 6},
        {"avi of a png", ".png", true, 11, 7},
        {"one pixel", ".png", false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A seed of w + h gives each case different colours.
        const Picture p = pattern(c.w, c.h, c.w + c.h);
        const std::string ppm = dir_.file("pic.ppm"), still = dir_.file(std::string("pic") + c.ext);
        write_ppm(ppm, p);
        // ImageMagick's convert turns the PPM into the still; a non-zero exit fails the case.
        ASSERT_EQ(
            run_shell("convert " + fwtest::shell_quoted(ppm) + " " + fwtest::shell_quoted(still)).status, 0);
        std::string input = still;
        if (c.through_avi) {
            input = dir_.file("pic.avi");
            // orvoconv first writes an AVI from the still, and that AVI becomes the input for both
            // outputs.
            const auto r = run_shell(tool_command("orvoconv", {still, input, "/o"}));
            ASSERT_EQ(r.status, 0) << r.out;
        }
        const std::string y4m = dir_.file("out.y4m"), raw = dir_.file("out.bgra");
        auto r = run_shell(tool_command("orvoconv", {input, y4m, "/o"}));
        ASSERT_EQ(r.status, 0) << r.out;
        const Y4m parsed = parse_y4m(read_bytes(y4m), c.w, c.h);
        EXPECT_NE(parsed.header.find(" W" + std::to_string(c.w) + " H" + std::to_string(c.h) + " "),
                  std::string::npos)
            << parsed.header;
        ASSERT_EQ(parsed.frames.size(), 1u);
        EXPECT_EQ(parsed.frames[0], planes_of(p));
        r = run_shell(tool_command("orvoconv", {input, raw, "/o"}));
        ASSERT_EQ(r.status, 0) << r.out;
        // The .bgra output is the pixels themselves: packed rows, blue first, alpha 0xFF.
        EXPECT_EQ(read_bytes(raw), p.bgra);
    }
}

// Y4M to standard output with "-": the same bytes as the file.
TEST_F(OrvoconvPlanes, StandardOutputGetsTheSameY4m) {
    const Picture p = pattern(6, 4, 1);
    write_ppm(dir_.file("pic.ppm"), p);
    ASSERT_EQ(run_shell("convert " + fwtest::shell_quoted(dir_.file("pic.ppm")) + " " +
                        fwtest::shell_quoted(dir_.file("pic.png")))
                  .status,
              0);
    auto r = run_shell(tool_command("orvoconv", {dir_.file("pic.png"), dir_.file("a.y4m")}));
    ASSERT_EQ(r.status, 0) << r.out;
    // The braces group the command so its standard output is redirected into b.y4m, which is then
    // compared with the file written directly.
    r = run_shell("{ " + tool_command("orvoconv", {dir_.file("pic.png"), "-"}) + " > " +
                  fwtest::shell_quoted(dir_.file("b.y4m")) + "; }");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_bytes(dir_.file("b.y4m")), read_bytes(dir_.file("a.y4m")));
}

// Failures: the message, the exit code, and no output (nor its temporary).
// An older output stays as it was.
TEST_F(OrvoconvPlanes, FailuresLeaveNoOutput) {
    const std::string clip = dir_.file("clip.y4m"), zmb = dir_.file("clip.zmb");
    write_clip(clip, 16, 12, 4);
    auto r = run_shell(tool_command("zemb", {clip, zmb, "/o"}));
    ASSERT_EQ(r.status, 0) << r.out;
    Bytes movie = read_bytes(zmb);
    Bytes bad_magic = movie;
    // Flipping bits in the first byte spoils the magic.
    bad_magic[0] ^= 0x55;
    write_bytes(dir_.file("magic.zmb"), bad_magic);
    // Only the first 40 bytes are kept, which the reader is expected to reject when opening.
    write_bytes(dir_.file("short.zmb"), Bytes(movie.begin(), movie.begin() + 40));
    // The only output that exists beforehand; the "existing output" case must leave it alone
    // without /o, and so must the damaged input even with /o.
    write_bytes(dir_.file("kept.y4m"), Bytes{'o', 'l', 'd'});
    const Picture p = pattern(4, 4, 2);
    write_ppm(dir_.file("pic.ppm"), p);
    ASSERT_EQ(run_shell("convert " + fwtest::shell_quoted(dir_.file("pic.ppm")) + " " +
                        fwtest::shell_quoted(dir_.file("pic.png")))
                  .status,
              0);
    struct Case {
        const char* name;
        std::string in, out;
        std::vector<std::string> switches;
        int status;
        const char* message;
    };
    // Failures of input and output end with status 1; switches that do not fit the output format
    // end with status 2.
    const Case cases[] = {
        {"damaged magic", dir_.file("magic.zmb"), dir_.file("a.y4m"), {}, 1, "Error opening: "},
        {"cut short", dir_.file("short.zmb"), dir_.file("b.y4m"), {}, 1, "Error opening: "},
        {"missing input", dir_.file("none.zmb"), dir_.file("c.bgra"), {}, 1, "none.zmb"},
        {"sound switch", zmb, dir_.file("d.y4m"), {"/r22050"}, 2, "are for .wav and .avi outputs"},
        {"sound track", zmb, dir_.file("e.y4m"), {"/n2"}, 2, "are for .wav and .avi outputs"},
        {"motion jpeg", zmb, dir_.file("f.y4m"), {"/p50"}, 2, "Switch /p (Motion JPEG) is for .avi outputs."},
        {"existing output", dir_.file("pic.png"), dir_.file("kept.y4m"), {}, 1, "was not overwritten"},
        {"damaged, existing output",
         dir_.file("magic.zmb"),
         dir_.file("kept.y4m"),
         {"/o"},
         1,
         "Error opening: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{c.in, c.out};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        // Standard input is /dev/null, so a tool that reads it gets end of file and cannot wait
        // for input.
        r = run_shell(tool_command("orvoconv", args) + " < /dev/null");
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // A failed run must also remove the temporary it would have renamed to the output.
        EXPECT_FALSE(fs::exists(c.out + ".tmp"));
        // Only kept.y4m existed before its case; every other output must not exist at all.
        if (c.out == dir_.file("kept.y4m")) {
            EXPECT_EQ(read_bytes(c.out), (Bytes{'o', 'l', 'd'}));
        } else {
            EXPECT_FALSE(fs::exists(c.out));
        }
    }
}

// The export's refusals: nothing written for impossible arguments.
TEST(ConvertPixels, RefusesImpossibleArguments) {
    // The 5 x 3 picture has pixel pitch 20, luma pitch 5, and 3 x 2 chroma with pitch 3.
    const Picture p = pattern(5, 3, 0);
    // 16 bytes covers the 15 luma samples; 0xAA is a marker that shows whether a refused call
    // wrote anything.
    Bytes y(16, 0xAA), cb(16, 0xAA), cr(16, 0xAA);
    struct Case {
        const char* name;
        const void* pixels;
        int32_t pitch;
        uint32_t w, h;
        uint8_t *y, *cb, *cr;
        uint32_t y_pitch, chroma_pitch;
        int32_t result;
    };
    const Case cases[] = {
        {"fine", p.bgra.data(), 20, 5, 3, y.data(), cb.data(), cr.data(), 5, 3, 1},
        {"luma only", p.bgra.data(), 20, 5, 3, y.data(), nullptr, nullptr, 5, 0, 1},
        {"no pixels", nullptr, 20, 5, 3, y.data(), cb.data(), cr.data(), 5, 3, 0},
        {"no luma", p.bgra.data(), 20, 5, 3, nullptr, cb.data(), cr.data(), 5, 3, 0},
        {"zero width", p.bgra.data(), 20, 0, 3, y.data(), cb.data(), cr.data(), 5, 3, 0},
        {"zero height", p.bgra.data(), 20, 5, 0, y.data(), cb.data(), cr.data(), 5, 3, 0},
        {"pixel pitch too small", p.bgra.data(), 16, 5, 3, y.data(), cb.data(), cr.data(), 5, 3, 0},
        {"luma pitch too small", p.bgra.data(), 20, 5, 3, y.data(), cb.data(), cr.data(), 4, 3, 0},
        {"chroma pitch too small", p.bgra.data(), 20, 5, 3, y.data(), cb.data(), cr.data(), 5, 2, 0},
        {"cb without cr", p.bgra.data(), 20, 5, 3, y.data(), cb.data(), nullptr, 5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the luma buffer is refilled and checked, so each refusal is tested against fresh
        // markers.
        std::fill(y.begin(), y.end(), 0xAA);
        EXPECT_EQ(
            OrvoMakeConvertPixels(c.pixels, c.pitch, c.w, c.h, c.y, c.y_pitch, c.cb, c.cr, c.chroma_pitch),
            c.result);
        if (c.result == 0) {
            EXPECT_EQ(y, Bytes(16, 0xAA));
        }
    }
}

// A bottom-up picture (negative pitch) and a wider luma pitch give the same
// samples as the top-down picture, the extra columns repeating the last one.
TEST(ConvertPixels, NegativePitchAndWiderPlanes) {
    // The expected frame is 15 luma samples, then Cb at offset 15 and Cr at offset 21, six of
    // each.
    const Picture p = pattern(5, 3, 4);
    const Bytes expected = planes_of(p);
    // Luma is the documented per-pixel formula.
    for (size_t i = 0; i < 15; ++i) {
        const uint32_t b = p.bgra[4 * i], g = p.bgra[4 * i + 1], r = p.bgra[4 * i + 2];
        // Coefficients scaled by 1024 with an offset of 16: black gives 16, and white gives 879 *
        // 255 / 1024 + 16 = 234.
        EXPECT_EQ(expected[i], (263 * r + 516 * g + 100 * b) / 1024 + 16) << "pixel " << i;
    }
    Bytes flipped(p.bgra.size());
    for (uint32_t row = 0; row < 3; ++row)
        std::copy_n(p.bgra.begin() + row * 20, 20, flipped.begin() + (2 - row) * 20);
    // The luma pitch of 8 and the chroma pitch of 4 are wider than the 5 and 3 samples each row
    // needs.
    Bytes y(8 * 3), cb(4 * 2), cr(4 * 2);
    // Pointing at the last row (offset 40) with pitch -20 walks up the flipped buffer, which is
    // the original picture from the top down.
    ASSERT_EQ(OrvoMakeConvertPixels(flipped.data() + 40, -20, 5, 3, y.data(), 8, cb.data(), cr.data(), 4), 1);
    for (uint32_t row = 0; row < 3; ++row) {
        EXPECT_TRUE(std::equal(y.begin() + row * 8, y.begin() + row * 8 + 5, expected.begin() + row * 5));
        // Columns 5 to 7 of each luma row repeat column 4.
        for (uint32_t x = 5; x < 8; ++x) EXPECT_EQ(y[row * 8 + x], y[row * 8 + 4]);
    }
    // Only the first 3 chroma samples of each 4-byte row are compared.
    for (uint32_t row = 0; row < 2; ++row) {
        EXPECT_TRUE(
            std::equal(cb.begin() + row * 4, cb.begin() + row * 4 + 3, expected.begin() + 15 + row * 3));
        EXPECT_TRUE(
            std::equal(cr.begin() + row * 4, cr.begin() + row * 4 + 3, expected.begin() + 21 + row * 3));
    }
}

}  // namespace
