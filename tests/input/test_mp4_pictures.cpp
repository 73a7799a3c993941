// Pictures stored whole in QuickTime/MP4 samples: uncompressed RGB of every
// depth we read (indexed ones through the description's colour table, rows
// packed or padded), packed 4:2:2, and PNG checked against ImageMagick's own
// decode of the same files. Damaged samples fail the frame; an indexed track
// without a colour table is not opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "input_test_support.h"
#include "kvt_quicktime.h"
#include "tests/support/mp4_writer.h"

namespace fwtest {
namespace {

struct ReaderCloser {
    void operator()(QTFileReader* r) const { QTFileClose(r); }
};
using Reader = std::unique_ptr<QTFileReader, ReaderCloser>;

constexpr uint32_t W = 5, H = 3;  // an odd width shows row padding and pair handling

// The test picture: red, green and blue vary with the position.
uint32_t rgb_at(uint32_t x, uint32_t y) {
    const uint32_t r = 40 * x + 7, g = 60 * y + 11, b = (x * 31 + y * 57) & 255;
    return r << 16 | g << 8 | b;
}

// A palette of 16 colours and the index of each pixel.
std::vector<uint8_t> palette16() {
    std::vector<uint8_t> p;
    for (uint32_t i = 0; i < 16; ++i)
        p.insert(p.end(), {uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * i)});
    return p;
}
uint32_t index_at(uint32_t x, uint32_t y) { return (x * 3 + y * 5) & 15; }
uint32_t palette_rgb(uint32_t i) {
    const auto p = palette16();
    return uint32_t{p[i * 3]} << 16 | uint32_t{p[i * 3 + 1]} << 8 | p[i * 3 + 2];
}

struct RawCase {
    const char* name;
    uint32_t depth;
    uint32_t row_bytes;  // as stored: packed or padded
    std::function<void(std::vector<uint8_t>& row, uint32_t x, uint32_t y)> put;
    std::function<uint32_t(uint32_t x, uint32_t y)> expected;  // 0x00RRGGBB
    bool colour_table = false;
    uint32_t alpha_at_0_0 = 0xFF;
};

std::vector<uint8_t> sample(const RawCase& c) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < H; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < W; ++x) c.put(row, x, y);
        row.resize(c.row_bytes, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void put_rgb(std::vector<uint8_t>& row, uint32_t x, uint32_t y) {
    const uint32_t v = rgb_at(x, y);
    row.insert(row.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// Packs `bits`-bit indices, first pixel in the high bits.
std::function<void(std::vector<uint8_t>&, uint32_t, uint32_t)> put_index(uint32_t bits) {
    return [bits](std::vector<uint8_t>& row, uint32_t x, uint32_t y) {
        const uint32_t per_byte = 8 / bits;
        if (x % per_byte == 0) row.push_back(0);
        row.back() |= static_cast<uint8_t>(index_at(x, y) % (1u << bits) << (8 - bits * (x % per_byte + 1)));
    };
}

const RawCase kRawCases[] = {
    {"rgb24_packed", 24, W * 3, put_rgb, rgb_at},
    {"rgb24_padded", 24, W * 3 + 1, put_rgb, rgb_at},
    {"argb32", 32, W * 4,
     [](std::vector<uint8_t>& row, uint32_t x, uint32_t y) {
         const uint32_t v = rgb_at(x, y);
         row.insert(row.end(), {uint8_t(0x80 + x), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
     },
     rgb_at, false, 0x80},
    {"rgb555", 16, W * 2 + 2,
     [](std::vector<uint8_t>& row, uint32_t x, uint32_t y) {
         const uint32_t v = rgb_at(x, y);
         const uint32_t p = (v >> 19 & 31) << 10 | (v >> 11 & 31) << 5 | (v >> 3 & 31);
         row.insert(row.end(), {uint8_t(p >> 8), uint8_t(p)});
     },
     [](uint32_t x, uint32_t y) {
         uint32_t out = 0;
         for (int shift : {16, 8, 0}) {
             const uint32_t five = rgb_at(x, y) >> (shift + 3) & 31;
             out |= (five << 3 | five >> 2) << shift;
         }
         return out;
     }},
    {"indexed8", 8, W,
     [](std::vector<uint8_t>& row, uint32_t x, uint32_t y) { row.push_back(uint8_t(index_at(x, y))); },
     [](uint32_t x, uint32_t y) { return palette_rgb(index_at(x, y)); }, true},
    {"indexed4", 4, 3, put_index(4), [](uint32_t x, uint32_t y) { return palette_rgb(index_at(x, y)); },
     true},
    {"indexed2", 2, 2, put_index(2), [](uint32_t x, uint32_t y) { return palette_rgb(index_at(x, y) % 4); },
     true},
    {"indexed1", 1, 1, put_index(1), [](uint32_t x, uint32_t y) { return palette_rgb(index_at(x, y) % 2); },
     true},
};

Mp4Video raw_movie(const char* codec, uint32_t depth, std::vector<std::vector<uint8_t>> samples,
                   uint32_t w = W, uint32_t h = H) {
    Mp4Video v;
    std::memcpy(v.codec, codec, 5);
    v.width = w, v.height = h, v.depth = depth;
    v.units = std::move(samples);
    v.key.assign(v.units.size(), true);
    return v;
}

std::vector<uint32_t> pixels(const QTFileReader& r) {
    std::vector<uint32_t> out(size_t{r.width} * r.height);
    std::memcpy(out.data(), r.pixels, out.size() * 4);
    return out;
}

class RawPictures : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawPictures, ComeOutAsTheStoredColours) {
    const RawCase& c = GetParam();
    ScratchDir dir;
    // Two frames: the picture, then the same with its rows reversed.
    std::vector<uint8_t> first = sample(c), second;
    for (uint32_t y = H; y-- > 0;)
        second.insert(second.end(), first.begin() + y * c.row_bytes, first.begin() + (y + 1) * c.row_bytes);
    Mp4Video v = raw_movie("raw ", c.depth, {first, second});
    if (c.colour_table) v.colour_table = palette16();
    write_mp4(dir.file("raw.mov"), v);
    Reader r(QTFileOpen(dir.file("raw.mov").c_str(), 0, 0));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->width, W);
    ASSERT_EQ(r->frames, 2u);
    EXPECT_EQ(r->has_alpha, c.depth == 32 ? 1u : 0u);
    for (uint32_t frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(QTFileGet(r.get()), 1u);
        EXPECT_EQ(r->frame_size, c.row_bytes * H);
        const auto got = pixels(*r);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                EXPECT_EQ(got[y * W + x] & 0xFFFFFF, c.expected(x, frame ? H - 1 - y : y))
                    << "frame " << frame << " at " << x << "," << y;
    }
    if (c.depth == 32) {
        EXPECT_EQ(pixels(*r)[(H - 1) * W] >> 24, c.alpha_at_0_0);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, RawPictures, ::testing::ValuesIn(kRawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RawPictures, DamagedOrUndescribedTracksFail) {
    ScratchDir dir;
    const RawCase& rgb = kRawCases[0];
    // A sample a byte short of a picture: that frame fails, the next is read.
    std::vector<uint8_t> whole = sample(rgb), shortened = whole;
    shortened.pop_back();
    write_mp4(dir.file("short.mov"), raw_movie("raw ", 24, {shortened, whole}));
    Reader r(QTFileOpen(dir.file("short.mov").c_str(), 0, 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(QTFileGet(r.get()), 0u);
    EXPECT_EQ(QTFileGet(r.get()), 1u);
    // Indexed pictures without a colour table, and depths 'raw ' does not
    // have, find no decoder.
    write_mp4(dir.file("no_table.mov"), raw_movie("raw ", 8, {std::vector<uint8_t>(W * H)}));
    EXPECT_FALSE(Reader(QTFileOpen(dir.file("no_table.mov").c_str(), 0, 0)));
    write_mp4(dir.file("depth12.mov"), raw_movie("raw ", 12, {std::vector<uint8_t>(W * H * 2)}));
    EXPECT_FALSE(Reader(QTFileOpen(dir.file("depth12.mov").c_str(), 0, 0)));
}

// Studio-range Y'CbCr colours and the RGB they stand for.
struct YuvColour {
    uint8_t y, cb, cr;
    uint32_t rgb;
};
constexpr YuvColour kYuvColours[] = {
    {16, 128, 128, 0x000000}, {235, 128, 128, 0xFFFFFF}, {126, 128, 128, 0x808080},
    {81, 90, 240, 0xFF0000},  {145, 54, 34, 0x00FF00},   {41, 240, 110, 0x0000FF},
};

uint32_t channel_distance(uint32_t a, uint32_t b) {
    uint32_t worst = 0;
    for (int shift : {16, 8, 0})
        worst = std::max<uint32_t>(worst, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    return worst;
}

// Each pair of pixels shares one colour of the table; the odd last pixel
// takes the pair's first half. v210 carries the same values in 10 bits,
// rows padded to 48 pixels (128 bytes) as it is stored.
std::vector<uint8_t> packed_422(const std::string& codec, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<uint32_t> values;  // Cb Y Cr Y per pair
        for (uint32_t x = 0; x < w; x += 2) {
            const YuvColour& c = kYuvColours[(x / 2 + y) % std::size(kYuvColours)];
            if (codec == "yuv2")
                out.insert(out.end(), {c.y, uint8_t(c.cb ^ 0x80), c.y, uint8_t(c.cr ^ 0x80)});
            else if (codec == "2vuy")
                out.insert(out.end(), {c.cb, c.y, c.cr, c.y});
            else
                values.insert(values.end(), {c.cb * 4u, c.y * 4u, c.cr * 4u, c.y * 4u + 1});
        }
        if (codec != "v210") continue;
        values.resize((values.size() + 11) / 12 * 12, 0);
        std::vector<uint8_t> row;
        for (size_t i = 0; i < values.size(); i += 3) {
            const uint32_t word = values[i] | values[i + 1] << 10 | values[i + 2] << 20;
            row.insert(row.end(),
                       {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)});
        }
        row.resize(128, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(PackedYuvPictures, ShowTheirColoursAndEveryLayoutAgrees) {
    ScratchDir dir;
    std::vector<uint32_t> first;
    for (const char* codec : {"2vuy", "yuv2", "v210"}) {
        write_mp4(dir.file("p.mov"), raw_movie(codec, 24, {packed_422(codec, W, H)}));
        Reader r(QTFileOpen(dir.file("p.mov").c_str(), 0, 0));
        ASSERT_TRUE(r) << codec;
        ASSERT_EQ(QTFileGet(r.get()), 1u) << codec;
        const auto got = pixels(*r);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const uint32_t want = kYuvColours[(x / 2 + y) % std::size(kYuvColours)].rgb;
                EXPECT_LE(channel_distance(got[y * W + x], want), 2u) << codec << " at " << x << "," << y;
            }
        if (first.empty())
            first = got;
        else
            EXPECT_EQ(got, first) << codec;
    }
}

// PNG samples: ImageMagick writes the pictures (true colour, palette, with
// transparency) and its decode of each file is what the reader must show.
TEST(PngPictures, MatchImageMagicksDecode) {
    REQUIRE_IMAGEMAGICK();
    ScratchDir dir;
    constexpr uint32_t PW = 37, PH = 21;
    struct Kind {
        const char* name;
        std::vector<std::string> args;
        uint32_t depth;
    };
    const Kind kinds[] = {
        {"truecolour", {"-size", "37x21", "gradient:red-blue", "-swirl", "90"}, 24},
        {"palette",
         {"-size", "37x21", "plasma:fractal", "-seed", "3", "-colors", "12", "-type", "Palette"},
         8},
        {"alpha",
         {"-size", "37x21", "gradient:yellow-navy", "-alpha", "set", "-channel", "A", "-fx", "i/w",
          "+channel"},
         32},
    };
    for (const Kind& k : kinds) {
        std::vector<std::string> args = k.args;
        const std::string png = dir.file(std::string(k.name) + ".png");
        args.push_back("PNG32:" + png);
        if (k.depth != 32) args.back() = (k.depth == 8 ? "PNG8:" : "PNG24:") + png;
        convert(args);
        // The file twice, then a damaged copy (the frame fails).
        std::vector<uint8_t> bytes = read_bytes(png),
                             damaged(bytes.begin(), bytes.begin() + bytes.size() / 2);
        const std::string mov = dir.file(std::string(k.name) + ".mov");
        write_mp4(mov, raw_movie("png ", k.depth, {bytes, bytes, damaged}, PW, PH));
        Reader r(QTFileOpen(mov.c_str(), 0, 0));
        ASSERT_TRUE(r) << k.name;
        EXPECT_EQ(r->has_alpha, k.depth == 32 ? 1u : 0u);
        const std::vector<uint8_t> want = magick_dump(png, dir.path().string(), true);
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(QTFileGet(r.get()), 1u) << k.name;
            std::vector<uint8_t> got;
            for (uint32_t p : pixels(*r))
                got.insert(got.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
            EXPECT_EQ(got, want) << k.name;
        }
        EXPECT_EQ(QTFileGet(r.get()), 0u) << k.name;
    }
}

}  // namespace
}  // namespace fwtest
