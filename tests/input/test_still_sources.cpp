// Still images as frame sources, on fixtures ImageMagick writes: each format
// and variant opens with the right public fields, and the lossless ones
// deliver exactly the pixels of ImageMagick's own decode.
#include <cstring>

#include "input_test_support.h"
#include "kvt_imagekit.h"

namespace {

using namespace fwtest;

// One fixture per case: the file name, how convert makes it from the base picture, and the public
// fields and exactness the opened source must show.
struct StillCase {
    const char* file;                  // written by convert from the base picture
    std::vector<std::string> options;  // convert options before the output name
    // The FRAME_SOURCE_* value the opened source must report in its kind field.
    uint32_t kind;
    const char* type_name;
    // The depth the source must report: 8 for palette and grey variants and 24 for RGB ones,
    // though the table expects 24 for mono.pcx and 8 for mono.bmp.
    uint32_t depth;
    bool exact;  // lossless: must match ImageMagick's decode byte for byte
};

// Built once on first call and shared by reference. An option ending in ':' is a format tag that
// make moves in front of the output name; for example "PNG8:" in palette.png gives
// "PNG8:<dir>/palette.png". Only the two JPEG cases have exact false.
const std::vector<StillCase>& still_cases() {
    static const std::vector<StillCase> cases = {
        {"rgb.png", {}, FRAME_SOURCE_PNG, "PNG still image", 24, true},
        {"palette.png", {"-colors", "16", "PNG8:"}, FRAME_SOURCE_PNG, "PNG still image", 8, true},
        {"gray.png",
         {"-colorspace", "Gray", "-type", "Grayscale"},
         FRAME_SOURCE_PNG,
         "PNG still image",
         8,
         true},
        {"rgb.bmp", {"BMP3:"}, FRAME_SOURCE_BMP, "BMP still image", 24, true},
        {"v5.bmp", {}, FRAME_SOURCE_BMP, "BMP still image", 24, true},
        {"palette.bmp",
         {"-colors", "200", "-type", "Palette", "BMP3:"},
         FRAME_SOURCE_BMP,
         "BMP still image",
         8,
         true},
        {"four.bmp",
         {"-colors", "12", "-type", "Palette", "BMP3:"},
         FRAME_SOURCE_BMP,
         "BMP still image",
         8,
         true},
        {"rle8.bmp",
         {"-colors", "100", "-type", "Palette", "-compress", "RLE", "BMP3:"},
         FRAME_SOURCE_BMP,
         "BMP still image",
         8,
         true},
        {"mono.bmp", {"-monochrome", "BMP3:"}, FRAME_SOURCE_BMP, "BMP still image", 8, true},
        {"rgb.tga", {}, FRAME_SOURCE_TGA, "TGA still image", 24, true},
        {"rle.tga", {"-compress", "RLE"}, FRAME_SOURCE_TGA, "TGA still image", 24, true},
        {"palette.tga", {"-colors", "60", "-type", "Palette"}, FRAME_SOURCE_TGA, "TGA still image", 8, true},
        {"gray.tga",
         {"-colorspace", "Gray", "-type", "Grayscale"},
         FRAME_SOURCE_TGA,
         "TGA still image",
         8,
         true},
        {"rgb.pcx", {}, FRAME_SOURCE_PCX, "PCX still image", 24, true},
        {"palette.pcx", {"-colors", "50", "-type", "Palette"}, FRAME_SOURCE_PCX, "PCX still image", 8, true},
        {"mono.pcx", {"-monochrome"}, FRAME_SOURCE_PCX, "PCX still image", 24, true},
        {"rgb.tif", {"-compress", "None"}, FRAME_SOURCE_TIF, "TIF still image", 24, true},
        {"lzw.tif", {"-compress", "LZW"}, FRAME_SOURCE_TIF, "TIF still image", 24, true},
        {"zip.tif", {"-compress", "Zip"}, FRAME_SOURCE_TIF, "TIF still image", 24, true},
        {"palette.tif", {"-colors", "30", "-type", "Palette"}, FRAME_SOURCE_TIF, "TIF still image", 8, true},
        {"gray.tif",
         {"-colorspace", "Gray", "-type", "Grayscale"},
         FRAME_SOURCE_TIF,
         "TIF still image",
         8,
         true},
        {"anim.gif", {}, FRAME_SOURCE_GIF, "GIF still image", 8, true},
        {"interlaced.gif", {"-interlace", "GIF"}, FRAME_SOURCE_GIF, "GIF still image", 8, true},
        {"photo.jpg", {"-quality", "90"}, FRAME_SOURCE_JPEG, "JPEG still image", 24, false},
        {"gray.jpg",
         {"-colorspace", "Gray", "-quality", "90"},
         FRAME_SOURCE_JPEG,
         "JPEG still image",
         8,
         false},
    };
    return cases;
}

// "FORMAT:" in front of a name (built with append: GCC 12 warns falsely on
// operator+ here).
std::string tagged(const std::string& tag, const std::string& path) {
    // An empty tag returns the path unchanged, which is what make passes when a case has no format
    // option.
    std::string s;
    s.reserve(tag.size() + path.size());
    s.append(tag).append(path);
    return s;
}

// These must equal the "37x23" given to convert in SetUp. The expected output pitch of 40 * 4
// bytes is the 37-pixel width rounded up to 40.
constexpr uint32_t kWidth = 37, kHeight = 23;  // odd sizes: padded rows in every format

// Each test gets a fresh ScratchDir and its own base picture, so fixtures from one test never
// reach another.
class StillSources : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_IMAGEMAGICK();
        // Every other fixture is converted from this file, so all cases share its size and
        // content.
        base_ = dir_.file("base.png");
        // A smooth picture with many colours and sharp edges, the same every run.
        convert({"-size",
                 "37x23",
                 "gradient:#ff2010-#1040e0",
                 "(",
                 "-size",
                 "37x23",
                 "gradient:#00ff00-#000000",
                 "-rotate",
                 "90",
                 "-resize",
                 "37x23!",
                 ")",
                 "-compose",
                 "difference",
                 "-composite",
                 "-fill",
                 "#fafa00",
                 "-draw",
                 "rectangle 5,3 12,9",
                 "-depth",
                 "8",
                 tagged("PNG24:", base_)});
        // Anything recorded before the test body is dropped, so message checks see only what
        // opening and reading produced.
        messages().clear();
    }

    // Splits the case's options so the last one ending in ':' becomes the output prefix and the
    // rest follow the base name. For rle8.bmp the arguments are base, -colors 100 -type Palette
    // -compress RLE, then "BMP3:<dir>/rle8.bmp". The returned path carries no tag.
    std::string make(const StillCase& c) {
        std::vector<std::string> args = {base_};
        std::string prefix;
        for (const std::string& o : c.options) {
            // The empty check keeps back() from being called on an empty string.
            if (!o.empty() && o.back() == ':')
                prefix = o;
            else
                args.push_back(o);
        }
        const std::string path = dir_.file(c.file);
        args.push_back(tagged(prefix, path));
        convert(args);
        return path;
    }

    ScratchDir dir_;
    std::string base_;
};

// All cases run in one test, and SCOPED_TRACE labels each failure with the case's file name.
TEST_F(StillSources, EachFormatOpensWithItsFieldsAndDecodesAsImageMagickDoes) {
    for (const StillCase& c : still_cases()) {
        SCOPED_TRACE(c.file);
        const std::string path = make(c);
        Source fs(open_plain(path));
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->kind, c.kind);
        EXPECT_STREQ(fs->type_name, c.type_name);
        EXPECT_STREQ(fs->file_name, path.c_str());
        EXPECT_EQ(fs->source_width, kWidth);
        EXPECT_EQ(fs->source_height, kHeight);
        EXPECT_EQ(fs->output_width, kWidth);
        EXPECT_EQ(fs->output_height, kHeight);
        EXPECT_EQ(fs->depth, c.depth);
        EXPECT_EQ(fs->true_colour, 1u);
        EXPECT_EQ(fs->frame_count, 1u);
        EXPECT_EQ(fs->output_frame_count, 1u);
        // Every still, whatever its format, must report one frame at 15/1.
        EXPECT_EQ(fs->source_num, 15u);
        EXPECT_EQ(fs->source_den, 1u);
        EXPECT_EQ(fs->has_sound, 0u);
        EXPECT_EQ(fs->has_alpha, 0u);
        EXPECT_EQ(fs->output_pitch, 40u * 4);
        EXPECT_EQ(fs->file_size, read_bytes(path).size());
        // get returns 1 for the single delivered frame, after which end_reached must already be
        // set.
        ASSERT_EQ(get(fs.get()), 1) << all_messages();
        EXPECT_EQ(fs->end_reached, 1u);
        // Sizes are compared before the pixels so the tolerance loop below never reads past either
        // buffer.
        const std::vector<uint8_t> ours = delivered_rgb(*fs),
                                   theirs = magick_dump(path, dir_.path().string());
        ASSERT_EQ(ours.size(), theirs.size());
        if (c.exact) {
            EXPECT_TRUE(ours == theirs) << "pixels differ from ImageMagick's decode";
        } else {
            // Lossy case: each difference is taken in int, so abs sees negative values, and
            // samples more than 2 away are counted. At most one percent may differ; with three
            // samples per pixel, 37 x 23 x 3 = 2553 samples allow 25.
            size_t off = 0;
            for (size_t i = 0; i < ours.size(); ++i) off += std::abs(ours[i] - theirs[i]) > 2;
            EXPECT_LE(off, ours.size() / 100) << "samples more than 2 away from ImageMagick's decode";
        }
        // Only progress messages are allowed. The list is cleared because it would otherwise carry
        // one case's messages into the next.
        for (const Message& m : messages()) EXPECT_EQ(m.kind, MESSAGE_PROGRESS) << m.text;
        messages().clear();
    }
}

// The -fx expression gives each pixel its own alpha. Without GFILE_ALPHA the source must still
// report has_alpha but stay at depth 24; with it, depth becomes 32.
TEST_F(StillSources, AlphaFromTgaAndTiffReachesTheTopByte) {
    for (const char* name : {"alpha.tga", "alpha.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = dir_.file(name);
        convert({base_, "-alpha", "set", "-channel", "A", "-fx", "(i*7+j*3)/255", "+channel", path});
        Source plain(open_plain(path));
        ASSERT_TRUE(plain) << all_messages();
        EXPECT_EQ(plain->has_alpha, 1u);
        EXPECT_EQ(plain->depth, 24u);
        Source fs(open_plain(path, GFILE_ALPHA));
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->depth, 32u);
        ASSERT_EQ(get(fs.get()), 1);
        // With its last argument true, each side includes the alpha byte, so alpha must match
        // ImageMagick exactly.
        EXPECT_TRUE(delivered_rgb(*fs, true) == magick_dump(path, dir_.path().string(), true));
        // Without the alpha flag the top byte stays 0.
        ASSERT_EQ(get(plain.get()), 1);
        // Only byte 3 of each row's first pixel is checked.
        for (uint32_t y = 0; y < kHeight; ++y) EXPECT_EQ(plain->output[y * plain->output_pitch + 3], 0);
    }
}

TEST_F(StillSources, NameWithoutExtensionFindsTheFileByProbing) {
    const std::string path = dir_.file("picture.tga");
    convert({base_, path});
    // The name has no extension, yet file_name must report the full path of the file that probing
    // found.
    Source fs(open_plain(dir_.file("picture")));
    ASSERT_TRUE(fs) << all_messages();
    EXPECT_EQ(fs->kind, static_cast<uint32_t>(FRAME_SOURCE_TGA));
    EXPECT_STREQ(fs->file_name, path.c_str());
    // A file of one format under another format's extension is taken by content.
    const std::string renamed = dir_.file("really_png.bmp");
    // PNG content under a .bmp name must open as PNG, so the content decides the kind, not the
    // extension.
    convert({base_, tagged("PNG:", renamed)});
    Source other(open_plain(renamed));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->kind, static_cast<uint32_t>(FRAME_SOURCE_PNG));
}

// A width of 4097 is one past the limit. PNG, BMP, TGA, PCX and JPEG must refuse it with an error
// message; GIF and TIFF must open it.
TEST_F(StillSources, ProbesRefusePicturesWiderThan4096ExceptGifAndTiff) {
    struct Case {
        const char* file;
        bool opens;
    } cases[] = {{"wide.png", false}, {"wide.bmp", false}, {"wide.tga", false}, {"wide.pcx", false},
                 {"wide.jpg", false}, {"wide.gif", true},  {"wide.tif", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir_.file(c.file);
        convert({"-size", "4097x2", "xc:#336699", path});
        // Cleared after convert so has_message finds only this open's error.
        messages().clear();
        Source fs(open_plain(path));
        EXPECT_EQ(fs != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_TRUE(has_message("Error opening: " + path, MESSAGE_ERROR)) << all_messages();
        }
    }
}

TEST_F(StillSources, JpegInsideAMovieNameOrOfFifteenHundredThousandBytesIsNoStill) {
    const std::string mov = dir_.file("stream.mov");
    // JPEG content under a .mov name must not open as a still, and an error must be recorded.
    convert({base_, tagged("JPEG:", mov)});
    EXPECT_FALSE(Source(open_plain(mov)));
    EXPECT_TRUE(has_message("Error opening: " + mov, MESSAGE_ERROR));
    // Padding after the end-of-image marker keeps it a valid JPEG but makes it big.
    const std::string big = dir_.file("big.jpg");
    convert({base_, big});
    std::vector<uint8_t> bytes = read_bytes(big);
    // Zero bytes are appended after the end marker until the file is exactly 1500000 bytes, which
    // must be refused.
    bytes.resize(1500000, 0);
    write_bytes(big, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(Source(open_plain(big)));
    // One byte shorter must open, so 1500000 is the first size refused.
    bytes.resize(1499999);
    write_bytes(big, std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(Source(open_plain(big)));
}

}  // namespace

namespace {

using namespace fwtest;

TEST_F(StillSources, EightBitDeliveryKeepsOrRemapsTheInputPalette) {
    const std::string path = dir_.file("indexed.bmp");
    convert({base_, "-colors", "40", "-type", "Palette", tagged("BMP3:", path)});
    // kit holds imagekit's own decode of the same BMP: indices, pitch and palette used as the
    // reference.
    ImageDescriptor kit{};
    ImageInfo info{};
    ASSERT_EQ(bmpinfo(path.c_str(), &info), IMAGEKIT_OK);
    ASSERT_EQ(allocimage(&kit, info.width, info.height, 8), IMAGEKIT_OK);
    ASSERT_EQ(loadbmp(path.c_str(), &kit), IMAGEKIT_OK);
    // Palette kept, full window, no system colours: indices copied as they are.
    Source same(open_plain(path, 1));
    ASSERT_TRUE(same) << all_messages();
    EXPECT_EQ(same->true_colour, 0u);
    EXPECT_EQ(same->output_pitch, 40u);
    ASSERT_EQ(get(same.get()), 1);
    for (uint32_t y = 0; y < kHeight; ++y)
        ASSERT_EQ(std::memcmp(same->output + y * same->output_pitch, kit.pixels + y * kit.pitch, kWidth), 0);
    // 768 bytes is the whole palette of 256 RGB triples, which must match imagekit's.
    EXPECT_EQ(std::memcmp(same->output_palette, kit.palette, 768), 0);
    // With the system colours always reserved every pixel is remapped: each
    // index keeps its colour or moves to the nearest one left.
    Source remapped(GFileOpen(path.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 1, 0,
                              nullptr, nullptr, record_message));
    ASSERT_TRUE(remapped);
    ASSERT_EQ(get(remapped.get()), 1);
    const uint8_t* pal = remapped->output_palette;
    EXPECT_EQ(pal[246 * 3 + 0], 255);  // the system colours are in
    EXPECT_EQ(pal[255 * 3 + 2], 255);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t in = kit.pixels[y * kit.pitch + x],
                          out = remapped->output[y * remapped->output_pitch + x];
            // Indices below 10 and from 246 up may be remapped to another entry, so only the
            // indices between them are checked.
            if (in >= 10 && in < 246) {
                EXPECT_EQ(out, in);  // outside the system colours nothing moves
            }
        }
    }
    freeimage(&kit);
}

}  // namespace
