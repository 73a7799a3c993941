// Y4M input: header checks, frame reading over damaged streams, and the
// conversion to pixels that the encoder session turns back into the same
// samples.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "kvtutil/input/y4m/y4m.h"
#include "kvtutil/input/y4m/y4m_pixels.h"
#include "orvomake/session/pixel_convert.h"
#include "tests/support/test_env.h"

namespace {

using fw::tools::y4m::Chroma;
using fw::tools::y4m::Header;
using fw::tools::y4m::PixelConverter;
using fw::tools::y4m::Reader;

TEST(Y4mHeader, AcceptedHeaders) {
    // frame_bytes is the luma plane plus two chroma planes of ceil(w/2) by ceil(h/2) for 4:2:0,
    // three full planes for 4:4:4 and luma alone for mono. W5 H3 thus gives 15 + 2 * (3 * 2) = 27
    // bytes. F1:100 and F1000:1 are the two ends of the accepted rate range. The doubled spaces
    // still parse, with exactly one warning. W16384 is the widest accepted picture.
    const struct {
        const char* line;
        uint32_t w, h, num, den;
        Chroma chroma;
        uint64_t frame_bytes;
        bool full_range;
        size_t warnings;
    } cases[] = {
        {"YUV4MPEG2 W176 H144 F24:1 Ip A1:1 C420jpeg", 176, 144, 24, 1, Chroma::c420, 176 * 144 * 3 / 2,
         false, 0},
        {"YUV4MPEG2 W5 H3 F30000:1001", 5, 3, 30000, 1001, Chroma::c420, 15 + 2 * 3 * 2, false, 0},
        {"YUV4MPEG2 W4 H4 F25:1 C420mpeg2 XYSCSS=420MPEG2", 4, 4, 25, 1, Chroma::c420, 24, false, 0},
        {"YUV4MPEG2 W4 H4 F25:1 C420paldv", 4, 4, 25, 1, Chroma::c420, 24, false, 0},
        {"YUV4MPEG2 W4 H4 F25:1 C420", 4, 4, 25, 1, Chroma::c420, 24, false, 0},
        {"YUV4MPEG2 W3 H2 F1:1 C444 I?", 3, 2, 1, 1, Chroma::c444, 18, false, 0},
        {"YUV4MPEG2 W7 H7 F1000:1 Cmono XCOLORRANGE=FULL", 7, 7, 1000, 1, Chroma::mono, 49, true, 0},
        {"YUV4MPEG2  W2  H2 F1:100 A0:0 Q9", 2, 2, 1, 100, Chroma::c420, 6, false, 1},
        {"YUV4MPEG2 W16384 H2 F25:1", 16384, 2, 25, 1, Chroma::c420, 16384 * 2 + 2 * 8192, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Header h;
        std::string error;
        ASSERT_TRUE(fw::tools::y4m::parse_header(c.line, h, error)) << error;
        EXPECT_EQ(h.width, c.w);
        EXPECT_EQ(h.height, c.h);
        EXPECT_TRUE(h.has_rate);
        EXPECT_EQ(h.rate_num, c.num);
        EXPECT_EQ(h.rate_den, c.den);
        EXPECT_EQ(h.chroma, c.chroma);
        EXPECT_EQ(h.frame_bytes(), c.frame_bytes);
        EXPECT_EQ(h.full_range, c.full_range);
        EXPECT_EQ(h.warnings.size(), c.warnings);
    }
    Header h;
    std::string error;
    // Without an F field the header still parses; has_rate reports that no rate was given.
    ASSERT_TRUE(fw::tools::y4m::parse_header("YUV4MPEG2 W2 H2", h, error));
    EXPECT_FALSE(h.has_rate);
}

TEST(Y4mHeader, RefusedHeaders) {
    // Each line must be refused with a message containing the given text. Widths fail when zero,
    // negative, over 16384, overflowing, empty or followed by junk, and 16384 by 16384 is refused
    // as too large in area. Rates fail unless they are a fraction of two positive 32-bit numbers
    // between 0.01 and 1000. Interlaced or unknown interlacing, unsupported chroma, a bad aspect
    // and a repeated field are refused as well.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"YUV4MPEG W2 H2 F1:1", "Not a YUV4MPEG2"},
        {"YUV4MPEG2X W2 H2 F1:1", "Not a YUV4MPEG2"},
        {"", "Not a YUV4MPEG2"},
        {"YUV4MPEG2 H2 F1:1", "no picture width"},
        {"YUV4MPEG2 W2 F1:1", "no picture width (W) or height"},
        {"YUV4MPEG2 W0 H2", "width '0'"},
        {"YUV4MPEG2 W-2 H2", "width '-2'"},
        {"YUV4MPEG2 W16385 H2", "width '16385'"},
        {"YUV4MPEG2 W99999999999 H2", "width"},
        {"YUV4MPEG2 W2 H1x", "height '1x'"},
        {"YUV4MPEG2 W", "width ''"},
        {"YUV4MPEG2 W16384 H16384", "larger than"},
        {"YUV4MPEG2 W2 H2 F0:1", "not a fraction of two positive"},
        {"YUV4MPEG2 W2 H2 F25:0", "not a fraction of two positive"},
        {"YUV4MPEG2 W2 H2 F25", "not a fraction"},
        {"YUV4MPEG2 W2 H2 F:1", "not a fraction"},
        {"YUV4MPEG2 W2 H2 F4294967297:1", "not a fraction"},
        {"YUV4MPEG2 W2 H2 F1001:1", "outside 0.01 to 1000"},
        {"YUV4MPEG2 W2 H2 F1:101", "outside 0.01 to 1000"},
        {"YUV4MPEG2 W2 H2 F25:1 It", "Interlaced input (It)"},
        {"YUV4MPEG2 W2 H2 F25:1 Ib", "Interlaced input (Ib)"},
        {"YUV4MPEG2 W2 H2 F25:1 Im", "Interlaced input (Im)"},
        {"YUV4MPEG2 W2 H2 F25:1 Ix", "Unknown interlacing"},
        {"YUV4MPEG2 W2 H2 F25:1 C422", "'C422' is not supported"},
        {"YUV4MPEG2 W2 H2 F25:1 C420p10", "'C420p10' is not supported"},
        {"YUV4MPEG2 W2 H2 F25:1 C444alpha", "'C444alpha' is not supported"},
        {"YUV4MPEG2 W2 H2 F25:1 Ax", "Pixel aspect"},
        {"YUV4MPEG2 W2 H2 W4 F25:1", "'W' is given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Header h;
        std::string error;
        EXPECT_FALSE(fw::tools::y4m::parse_header(c.line, h, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Y4mHeader, HeaderLineReadsBack) {
    Header h;
    std::string error;
    ASSERT_TRUE(
        fw::tools::y4m::parse_header("YUV4MPEG2 W9 H5 F30000:1001 A4:3 C444 XCOLORRANGE=FULL", h, error));
    // header_line writes the fields in a fixed order with an explicit Ip, keeps the aspect, chroma
    // and full-range flag, and ends with a newline.
    const std::string line = fw::tools::y4m::header_line(h);
    EXPECT_EQ(line, "YUV4MPEG2 W9 H5 F30000:1001 Ip A4:3 C444 XCOLORRANGE=FULL\n");
}

// ---- Reading frames ----------------------------------------------------------

std::string frame_of(uint8_t value, size_t bytes, const std::string& line = "FRAME\n") {
    // One frame: its FRAME line, which may carry parameters before the newline, then bytes copies
    // of value.
    return line + std::string(bytes, static_cast<char>(value));
}

class Y4mReaderTest : public ::testing::Test {
protected:
    // Writes the given bytes to clip.y4m in the scratch directory, replacing the clip of an
    // earlier call.
    std::string write(const std::string& bytes) {
        const std::string path = dir_.file("clip.y4m");
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    fwtest::ScratchDir dir_;
};

TEST_F(Y4mReaderTest, StreamsEndCleanlyOrAreCutShort) {
    const std::string header = "YUV4MPEG2 W4 H2 F25:1 C420jpeg\n";  // 12 bytes a frame
    // The second frame carries a parameter on its FRAME line, which the reader must pass over.
    const std::string two = frame_of(1, 12) + frame_of(2, 12, "FRAME Ixyz\n");
    using R = Reader::Result;
    // whole is the number of complete frames. The ending is end for a clean stop after a frame. It
    // is truncated when the file stops inside a FRAME word, line or payload. It is bad_frame when
    // the next line is not a FRAME line, or is one too long.
    const struct {
        const char* name;
        std::string body;
        uint64_t whole;
        R ending;
    } cases[] = {
        {"two frames", two, 2, R::end},
        {"no frames", "", 0, R::end},
        {"cut inside a frame", two + frame_of(3, 5), 2, R::truncated},
        {"cut inside FRAME", two + "FRA", 2, R::truncated},
        {"cut after FRAME", two + "FRAME", 2, R::truncated},
        {"cut inside a FRAME line", two + "FRAME Ixy", 2, R::truncated},
        {"blank line after the frames", two + "\n", 2, R::bad_frame},
        {"junk instead of FRAME", two + "JUNK\n" + std::string(12, 'x'), 2, R::bad_frame},
        {"FRAMEX", two + frame_of(3, 12, "FRAMEX\n"), 2, R::bad_frame},
        {"overlong FRAME line", frame_of(1, 12) + "FRAME " + std::string(3000, 'a') + "\n", 1, R::bad_frame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(header + c.body);
        // One reader only counts and a fresh one reads, so both passes must agree on the number of
        // frames and on how the stream ends.
        Reader counter;
        std::string error;
        ASSERT_TRUE(counter.open(path, error)) << error;
        ASSERT_TRUE(counter.seekable());
        uint64_t count = 0;
        // Starting at frame shows that count_frames really sets the ending.
        R ending = R::frame;
        ASSERT_TRUE(counter.count_frames(count, ending, error)) << error;
        EXPECT_EQ(count, c.whole);
        EXPECT_EQ(ending, c.ending);

        Reader reader;
        ASSERT_TRUE(reader.open(path, error)) << error;
        std::vector<uint8_t> frame(12);
        for (uint64_t k = 0; k < c.whole; ++k) {
            ASSERT_EQ(reader.read_frame(frame), R::frame) << k;
            // Frame k is filled with the byte value k + 1.
            EXPECT_EQ(frame, std::vector<uint8_t>(12, static_cast<uint8_t>(k + 1)));
        }
        EXPECT_EQ(reader.read_frame(frame), c.ending);
    }
}

TEST_F(Y4mReaderTest, CountingStopsAtTheLimit) {
    // Two complete mono 2 x 2 frames of four bytes each, then an unfinished "FRA".
    const std::string path = write("YUV4MPEG2 W2 H2 F25:1 Cmono\n" + frame_of(1, 4) + frame_of(2, 4) + "FRA");
    // A limit caps the count: up to the two whole frames the count equals the limit and the ending
    // is frame, a limit of 0 included. Only a limit of 3 reaches the cut marker and reports
    // truncated.
    const struct {
        uint64_t limit, count;
        Reader::Result ending;
    } cases[] = {{0, 0, Reader::Result::frame},
                 {1, 1, Reader::Result::frame},
                 {2, 2, Reader::Result::frame},
                 {3, 2, Reader::Result::truncated}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        Reader reader;
        std::string error;
        ASSERT_TRUE(reader.open(path, error)) << error;
        // The starting values 99 and end show that count_frames writes both outputs.
        uint64_t count = 99;
        Reader::Result ending = Reader::Result::end;
        ASSERT_TRUE(reader.count_frames(count, ending, error, c.limit));
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(ending, c.ending);
    }
}

TEST_F(Y4mReaderTest, SkippedFramesAreNotRead) {
    const std::string header = "YUV4MPEG2 W2 H2 F25:1 Cmono\n";
    const std::string path =
        write(header + frame_of(1, 4) + frame_of(2, 4) + frame_of(3, 4) + frame_of(4, 2));
    Reader reader;
    std::string error;
    ASSERT_TRUE(reader.open(path, error));
    std::vector<uint8_t> frame(4);
    // An empty buffer skips a frame's payload without copying it; the third read still lands on
    // frame 3.
    EXPECT_EQ(reader.read_frame({}), Reader::Result::frame);
    EXPECT_EQ(reader.read_frame({}), Reader::Result::frame);
    ASSERT_EQ(reader.read_frame(frame), Reader::Result::frame);
    EXPECT_EQ(frame[0], 3);
    // A skipped frame must still be complete: the short fourth one reports truncated.
    EXPECT_EQ(reader.read_frame({}), Reader::Result::truncated);
}

TEST_F(Y4mReaderTest, BadStartsFailWithAReason) {
    // Each file makes open fail with a message containing the given text. The cases are an empty
    // file, another format, a header with no line end, a header over the length limit and a header
    // field the parser refuses.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "empty"},
        {"not y4m", "RIFF....AVI ", "Not a YUV4MPEG2"},
        {"header without line end", "YUV4MPEG2 W2 H2 F25:1", "ends inside the Y4M header"},
        {"overlong header", "YUV4MPEG2 " + std::string(5000, 'X'), "too long"},
        {"bad field", "YUV4MPEG2 W2 H2 F25:1 C411\nFRAME\n", "'C411' is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.bytes);
        Reader reader;
        std::string error;
        EXPECT_FALSE(reader.open(path, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    Reader reader;
    std::string error;
    // A missing file and a directory both fail to open; only the first message is checked.
    EXPECT_FALSE(reader.open(dir_.file("missing.y4m"), error));
    EXPECT_NE(error.find("Can't open the input"), std::string::npos) << error;
    EXPECT_FALSE(reader.open(dir_.path().string(), error));
}

// ---- Conversion --------------------------------------------------------------

struct Planes {
    // Planes cropped to the picture, rows packed without padding: w by h luma, and ceil(w/2) by
    // ceil(h/2) for each chroma plane.
    std::vector<uint8_t> y, cr, cb;
};

// The session's own conversion of the pixels, cropped to the picture.
Planes session_planes(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
    // The session's planes are padded to multiples of 8: for w = 5 and h = 3 the luma is 8 by 8,
    // and the chroma, from 3 by 2, is also 8 by 8.
    const uint32_t lw = (w + 7) / 8 * 8, lh = (h + 7) / 8 * 8;
    const uint32_t cw = ((w + 1) / 2 + 7) / 8 * 8, ch = ((h + 1) / 2 + 7) / 8 * 8;
    std::vector<uint8_t> y(size_t{lw} * lh), cr(size_t{cw} * ch), cb(size_t{cw} * ch);
    fw::PlaneTargets t;
    t.y = y.data();
    t.cr = cr.data();
    t.cb = cb.data();
    t.luma_width = lw;
    t.luma_height = lh;
    t.chroma_width = cw;
    t.chroma_height = ch;
    // The source stride is w * 4 bytes, one 32-bit word per pixel.
    fw::ConvertFrame(reinterpret_cast<const uint8_t*>(pixels.data()), static_cast<int32_t>(w * 4), w, h, t);
    Planes p;
    // Keeps the first w bytes of each padded luma row.
    for (uint32_t r = 0; r < h; ++r) p.y.insert(p.y.end(), y.begin() + r * lw, y.begin() + r * lw + w);
    // Chroma keeps (h + 1) / 2 rows of (w + 1) / 2 samples, e.g. 2 rows of 3 for a 5 by 3 picture.
    for (uint32_t r = 0; r < (h + 1) / 2; ++r) {
        p.cr.insert(p.cr.end(), cr.begin() + r * cw, cr.begin() + r * cw + (w + 1) / 2);
        p.cb.insert(p.cb.end(), cb.begin() + r * cw, cb.begin() + r * cw + (w + 1) / 2);
    }
    return p;
}

Header header_for(uint32_t w, uint32_t h, const char* chroma, bool full = false) {
    Header header;
    std::string error;
    std::string line = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 C" + chroma;
    if (full) line += " XCOLORRANGE=FULL";
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void; a
    // bad line is reported and the default header returned.
    EXPECT_TRUE(fw::tools::y4m::parse_header(line, header, error)) << error;
    return header;
}

std::vector<uint32_t> to_pixels(const Header& h, const std::vector<uint8_t>& frame) {
    std::vector<uint32_t> pixels(size_t{h.width} * h.height);
    PixelConverter(h).convert(frame, pixels.data(), h.width);
    return pixels;
}

// True when any of the three colour bytes (bits 0 to 23) is 0 or 255, where a conversion clamps;
// the top byte is not looked at.
bool clipped(uint32_t pixel) {
    for (int s = 0; s < 24; s += 8) {
        const uint32_t v = (pixel >> s) & 0xFF;
        if (v == 0 || v == 255) return true;
    }
    return false;
}

// Every Y, Cr and Cb combination (chroma in steps of 3) as uniform 2 x 2
// blocks: where no component had to be clipped the session gives back the
// samples exactly, elsewhere within one step for luma.
TEST(Y4mPixels, SessionGivesBackTheSamplesOfEveryColour) {
    // x / 2 gives each 2-pixel block column its own Y, from 16 + 0 up to 16 + 219 = 235.
    constexpr uint32_t kBlocks = 220;  // one block per Y value 16..235 in a row
    std::vector<int> chroma;
    // 16, 19, ... 238 gives 75 values; Cb takes one per block row, so h is 150.
    for (int c = 16; c <= 240; c += 3) chroma.push_back(c);
    const uint32_t w = 2 * kBlocks, h = 2 * static_cast<uint32_t>(chroma.size());
    const Header header = header_for(w, h, "420jpeg");
    // exact counts blocks where no channel was clipped, total counts every block; more than one in
    // five must be exact.
    uint64_t exact = 0, total = 0;
    // One frame per Cr value; within it Cb changes by block row and Y by block column, so the 75
    // frames cover every combination.
    for (const int cr : chroma) {
        std::vector<uint8_t> frame(header.frame_bytes());
        uint8_t* y = frame.data();
        // The Y4M frame holds the Y plane, then Cb, then Cr.
        uint8_t* cb = y + header.luma_bytes();
        uint8_t* crp = cb + header.chroma_bytes();
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t x = 0; x < w; ++x) y[r * w + x] = static_cast<uint8_t>(16 + x / 2);
        for (uint32_t r = 0; r < h / 2; ++r)
            for (uint32_t x = 0; x < w / 2; ++x) {
                cb[r * (w / 2) + x] = static_cast<uint8_t>(chroma[r]);
                crp[r * (w / 2) + x] = static_cast<uint8_t>(cr);
            }
        const std::vector<uint32_t> pixels = to_pixels(header, frame);
        const Planes back = session_planes(pixels, w, h);
        for (uint32_t r = 0; r < h / 2; ++r) {
            for (uint32_t x = 0; x < w / 2; ++x) {
                const size_t c = r * (w / 2) + x;
                // l is the top-left luma sample of block (r, x), and c is its one chroma sample.
                const size_t l = 2 * r * w + 2 * x;
                ++total;
                if (!clipped(pixels[l])) {
                    ASSERT_EQ(back.y[l], y[l]) << "Y " << int(y[l]) << " Cb " << chroma[r] << " Cr " << cr;
                    ASSERT_EQ(back.cb[c], cb[c]) << "Y " << int(y[l]) << " Cb " << chroma[r] << " Cr " << cr;
                    ASSERT_EQ(back.cr[c], crp[c]) << "Y " << int(y[l]) << " Cb " << chroma[r] << " Cr " << cr;
                    ++exact;
                } else if (cb[c] == 128 && crp[c] == 128) {
                    // Gray clips only at white: Y 235 comes back as 234.
                    EXPECT_NEAR(back.y[l], y[l], 1);
                }
            }
        }
    }
    // Most of the cube lies outside RGB; a good share must be reachable.
    EXPECT_GT(exact * 5, total);
}

// Pictures whose samples the session itself made: each 2 x 2 block has one
// colour lightened or darkened per pixel (a gray offset leaves chroma alone),
// at odd sizes and in every layout. They come back exactly.
TEST(Y4mPixels, SessionSamplesComeBackExactly) {
    std::mt19937 rng(11);
    const struct {
        uint32_t w, h;
        const char* chroma;
    } cases[] = {{5, 3, "420jpeg"}, {16, 9, "420mpeg2"}, {1, 1, "420paldv"}, {7, 6, "444"}, {9, 4, "mono"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chroma);
        const Header header = header_for(c.w, c.h, c.chroma);
        const bool mono = header.chroma == Chroma::mono;
        // Bases 22 to 233 with offsets of at most 20 keep each channel within 2 to 253, so no
        // pixel is clipped and the round trip can be exact.
        std::uniform_int_distribution<int> base(22, 233), offset(-20, 20);
        std::vector<uint32_t> source(size_t{c.w} * c.h);
        for (uint32_t by = 0; by < c.h; by += 2)
            for (uint32_t bx = 0; bx < c.w; bx += 2) {
                // Mono pictures use gray blocks, r = g = b, so they carry no chroma to lose.
                const int r = base(rng), g = mono ? r : base(rng), b = mono ? r : base(rng);
                // std::min trims blocks at the right and bottom edges of odd sizes, e.g. the last
                // column of the 5-wide picture.
                for (uint32_t y = by; y < std::min(by + 2, c.h); ++y)
                    for (uint32_t x = bx; x < std::min(bx + 2, c.w); ++x) {
                        const int d = offset(rng);
                        source[y * c.w + x] =
                            0xFF000000u | uint32_t(r + d) << 16 | uint32_t(g + d) << 8 | uint32_t(b + d);
                    }
            }
        // The Y4M frame: the session's planes, or for 4:4:4 each pixel's own
        // chroma (the same within a block).
        const Planes made = session_planes(source, c.w, c.h);
        // The frame starts with the session's own luma; 4:2:0 appends its Cb and Cr planes, mono
        // adds nothing.
        std::vector<uint8_t> frame(made.y);
        if (header.chroma == Chroma::c420) {
            frame.insert(frame.end(), made.cb.begin(), made.cb.end());
            frame.insert(frame.end(), made.cr.begin(), made.cr.end());
        } else if (header.chroma == Chroma::c444) {
            std::vector<uint8_t> cb, cr;
            for (const uint32_t p : source) {
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // CbOf and CrOf are given each channel multiplied by four.
                cb.push_back(fw::CbOf(4 * r, 4 * g, 4 * b));
                cr.push_back(fw::CrOf(4 * r, 4 * g, 4 * b));
            }
            frame.insert(frame.end(), cb.begin(), cb.end());
            frame.insert(frame.end(), cr.begin(), cr.end());
        }
        // The built layout must match the header, e.g. 15 + 6 + 6 = 27 bytes for 5 by 3 at 4:2:0.
        ASSERT_EQ(frame.size(), header.frame_bytes());
        // Going from Y4M to pixels and back through the session must give the same three planes as
        // the source pixels gave.
        const Planes back = session_planes(to_pixels(header, frame), c.w, c.h);
        EXPECT_EQ(back.y, made.y);
        EXPECT_EQ(back.cb, made.cb);
        EXPECT_EQ(back.cr, made.cr);
    }
}

TEST(Y4mPixels, FixedColours) {
    // Each case gives a uniform 2 x 2 4:2:0 frame, the pixel it must become and the Y the session
    // derives from that pixel. Full range maps Y 0 and 255 to the same pixels as limited 16 and
    // 235.
    const struct {
        const char* name;
        uint8_t y, cb, cr;
        bool full;
        uint32_t pixel;
        uint8_t back_y;
    } cases[] = {
        // Pixels aim at the middle of the sample's bin: for black that is
        // 1, 1, 1 (0, 0, 0 gives the same Y 16).
        {"black", 16, 128, 128, false, 0xFF010101, 16},
        {"white", 235, 128, 128, false, 0xFFFFFFFF, 234},
        {"full-range black", 0, 128, 128, true, 0xFF010101, 16},
        {"full-range white", 255, 128, 128, true, 0xFFFFFFFF, 234},
        {"full-range gray", 128, 128, 128, true, 0xFF818181, 126},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Header header = header_for(2, 2, "420jpeg", c.full);
        // Four Y samples, then one Cb and one Cr for the single 2 x 2 block.
        std::vector<uint8_t> frame = {c.y, c.y, c.y, c.y, c.cb, c.cr};
        const std::vector<uint32_t> pixels = to_pixels(header, frame);
        // pixels[3] is the bottom-right pixel, printed in hex on failure.
        EXPECT_EQ(pixels[3], c.pixel) << std::hex << pixels[3];
        const Planes back = session_planes(pixels, 2, 2);
        EXPECT_EQ(back.y[0], c.back_y);
        // Every case is gray, so both chroma samples come back as 128.
        EXPECT_EQ(back.cb[0], 128);
        EXPECT_EQ(back.cr[0], 128);
    }
}

}  // namespace
