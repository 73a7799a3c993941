// The orvoconv and kvtinfo programs on random movies: Y4M planes and raw
// 32-bit frames as the library decodes them, failures that leave no output
// behind, and the facts kvtinfo prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvt_reader.h"
#include "tests/reader/random_movie.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

// Reads the whole file as bytes; a missing file yields an empty string rather than an error.
std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class OrvoToolsTest : public ::testing::Test {
protected:
    // Writes the movie into the scratch directory under name; with the default name each call
    // overwrites the last input.
    std::string movie_file(const fwtest::Movie& movie, const char* name = "in.orv") {
        const std::string path = dir_.file(name);
        fwtest::write_file(path, fwtest::build_orvo(movie.file));
        return path;
    }
    fwtest::ScratchDir dir_;
};

TEST_F(OrvoToolsTest, Y4mHoldsTheDecodedPlanesCroppedToThePicture) {
    // Five key flags give five frames; make_movie produces one frame per entry, and the tests
    // below count on that.
    const std::vector<bool> keys = {true, false, false, true, false};
    const fwtest::MovieSpec cases[] = {
        {"colour", 'i', 37, 21, false, false, false, 1, keys},
        {"grayscale", 'h', 18, 10, false, false, true, 0, keys},
    };
    for (const fwtest::MovieSpec& m : cases) {
        SCOPED_TRACE(m.name);
        const fwtest::Movie movie = fwtest::make_movie(m, 11);
        const std::string in = movie_file(movie);
        // The space in the output name means the command only works if tool_command quotes the
        // path.
        const std::string out = dir_.file("out file.y4m");
        const fwtest::ToolRun r = fwtest::run_shell(fwtest::tool_command("orvoconv", {in, out, "/o"}));
        ASSERT_EQ(r.status, 0) << r.out;
        // After a successful run the temporary file beside the output must be gone.
        EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
        const std::string y4m = read_all(out);
        const std::string header = std::string("YUV4MPEG2 W") + std::to_string(m.width) + " H" +
                                   std::to_string(m.height) + " F25:1 Ip A1:1 " +
                                   (m.gray ? "Cmono" : "C420jpeg") + " XCOLORRANGE=LIMITED\n";
        ASSERT_EQ(y4m.substr(0, header.size()), header);
        size_t pos = header.size();
        // Chroma planes are half size rounded up: width 37 and height 21 give 19 x 11. In the
        // grayscale case they are skipped.
        const uint32_t cw = (m.width + 1) / 2, ch = (m.height + 1) / 2;
        for (const fwtest::Frame& f : movie.frames) {
            ASSERT_EQ(y4m.substr(pos, 6), "FRAME\n");
            pos += 6;
            // Y, then Cb (the second coded chroma plane), then Cr.
            const struct {
                int index;
                uint32_t w, h;
            } order[] = {{fwtest::kLuma, m.width, m.height}, {fwtest::kCb, cw, ch}, {fwtest::kCr, cw, ch}};
            for (const auto& o : order) {
                if (m.gray && o.index != fwtest::kLuma) continue;
                const fwtest::Plane& p = f.planes[o.index];
                for (uint32_t y = 0; y < o.h; ++y) {
                    // Each row is read from the plane at offset y * p.w and compared over only o.w
                    // bytes, so plane padding beyond the picture width must not appear in the Y4M.
                    ASSERT_EQ(
                        y4m.compare(pos, o.w, reinterpret_cast<const char*>(p.samples.data()) + y * p.w, o.w),
                        0)
                        << "plane " << o.index << " row " << y;
                    pos += o.w;
                }
            }
        }
        // Ending exactly at the file size means no extra frames and no trailing bytes.
        EXPECT_EQ(pos, y4m.size());
    }
}

TEST_F(OrvoToolsTest, RawFramesMatchTheLibraryCopy) {
    // A 20 x 12 picture with alpha; with the doubled flag set below, the output frames are 40 x
    // 24.
    fwtest::MovieSpec m{"alpha, doubled", 'i', 20, 12, true, true, false, 0, {true, false, false}};
    fwtest::Movie movie = fwtest::make_movie(m, 5);
    movie.file.video_flags |= 0x40000000;  // shown doubled both ways
    const std::string in = movie_file(movie);
    const std::string out = dir_.file("out.BGRA");
    const fwtest::ToolRun r = fwtest::run_shell(fwtest::tool_command("orvoconv", {in, out}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string raw = read_all(out);
    // 40 x 24 pixels at 4 bytes is 3840 bytes a frame, times the three frames the key list gives.
    const size_t frame_bytes = size_t{40} * 24 * 4;
    ASSERT_EQ(raw.size(), frame_bytes * 3);
    OrvoReader* reader = OrvoReaderOpen(in.c_str(), 0x8104000);
    ASSERT_NE(reader, nullptr);
    std::vector<uint32_t> pixels(40 * 24);
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(OrvoReaderDecodeFrame(reader), 0u);
        // The reference copy is blitted at a pitch of 160 bytes, one 40-pixel row of 4-byte
        // pixels, over 24 rows, so it lines up byte for byte with the raw output.
        OrvoReaderBlit(reader, pixels.data(), 160, 24, 0, 0, 5);
        EXPECT_EQ(raw.compare(k * frame_bytes, frame_bytes, reinterpret_cast<const char*>(pixels.data()),
                              frame_bytes),
                  0)
            << k;
        // Moves the reader on to the next frame before the next decode.
        OrvoReaderStep(reader);
    }
    OrvoReaderClose(reader);
}

TEST_F(OrvoToolsTest, FailuresLeaveNoOutput) {
    fwtest::MovieSpec m{"base", 'i', 16, 16, false, false, false, 0, {true, false}};
    fwtest::Movie movie = fwtest::make_movie(m, 8);
    // Cutting the second packet to 8 bytes makes the second frame fail; the message counts frames
    // from 1, hence frame 2.
    movie.file.packets[1].resize(8);  // frame 2 cannot be decoded
    const std::string damaged = movie_file(movie, "damaged.orv");
    // 100 bytes of 'x' exist on disk but are not a movie.
    fwtest::write_file(dir_.file("junk.orv"), std::vector<uint8_t>(100, 'x'));
    struct Case {
        const char* name;
        std::string in, out;
        const char* message;
    };
    // The last case uses the damaged movie too, but expects the refusal of the output kind rather
    // than the decoding error.
    const Case cases[] = {
        {"missing input", dir_.file("none.orv"), dir_.file("a.y4m"),
         "Can't open the file: No such file or directory."},
        {"not a movie", dir_.file("junk.orv"), dir_.file("a.y4m"), "Not a Orvo file."},
        {"damaged frame", damaged, dir_.file("b.y4m"), "Error decoding frame 2."},
        {"unknown output kind", damaged, dir_.file("c.xyz"), "Unsupported output file type or color depth."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fwtest::ToolRun r = fwtest::run_shell(fwtest::tool_command("orvoconv", {c.in, c.out}));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // For each failure neither the output nor its temporary file may remain.
        EXPECT_FALSE(std::filesystem::exists(c.out));
        EXPECT_FALSE(std::filesystem::exists(c.out + ".tmp"));
    }
}

TEST_F(OrvoToolsTest, KvtinfoPrintsTheMoviesFacts) {
    fwtest::MovieSpec m{"info", 'i', 30, 14, true, true, false, 2, {true, false, false, true, false, false}};
    fwtest::Movie movie = fwtest::make_movie(m, 3);
    movie.file.rate_num = 30000;
    movie.file.rate_div = 1001;
    // The rates sit in the low bits of each format word; the expected lines show the extra high
    // bits turning the first track into stereo 16-bit RDFT and the second into mono 8-bit DCT.
    movie.file.track_format = {44100 | 0x40000000u | 0x20000000u | 0x80000000u, 8000 | 0x10000000u};
    movie.file.track_id = {501, 502};
    const std::string in = movie_file(movie);
    const fwtest::ToolRun r = fwtest::run_shell(fwtest::tool_command("kvtinfo", {in}));
    ASSERT_EQ(r.status, 0) << r.out;
    // Six frames at 30000/1001 last 6 x 1001 / 30000 = 0.2002 s, printed as 0:00:00.200, and 48
    // bytes over that time gives 240 bytes per second.
    const char* expected[] = {
        "Picture: 30 x 14\n",
        "Frames: 6\n",
        "Frame rate: 30000/1001 (29.970 frames per second)\n",
        "Duration: 0:00:00.200\n",
        "Flags: alpha plane\n",
        "Sound tracks: 2\n",
        // Each track has a 12-byte chunk in every other packet and a 4-byte
        // one in the rest: 48 bytes over 0.2 s.
        "Track 1: ID 501, 44100 Hz, stereo, 16-bit, RDFT, largest packet 100 decoded bytes, 48 bytes "
        "compressed "
        "(240 bytes per second)\n",
        "Track 2: ID 502, 8000 Hz, mono, 8-bit, DCT, largest packet 100 decoded bytes, 48 bytes compressed "
        "(240 bytes per second)\n",
        "Key frames: 2\n",
        "Format revision: i\n",
    };
    for (const char* line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    // Only the presence of the data-rate line is checked, not its value.
    EXPECT_NE(r.out.find("Data rate: "), std::string::npos) << r.out;

    const fwtest::ToolRun missing =
        fwtest::run_shell(fwtest::tool_command("kvtinfo", {dir_.file("none.orv")}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Can't open the file: No such file or directory."), std::string::npos)
        << missing.out;
}

// A header whose rate no movie can have (a zero, more than 100000 frames per
// second, a frame period beyond 2^31 - 1 ms) is shown as damaged, with no
// duration or data rate made up from it; a slow but real rate is a fact.
TEST_F(OrvoToolsTest, KvtinfoDoesNotTakeImpossibleRatesAsFacts) {
    // Six frames at 1/86400 last 6 x 86400 = 518400 s, which is 144 hours. The 25/4294967295 case
    // fails the frame-period limit and 4294967295/1 fails the 100000 frames-per-second limit.
    const struct {
        uint32_t num, den;
        const char* rate_line;
        const char* duration_line;
    } cases[] = {
        {0, 1, "Frame rate: 0/1 (not a possible frame rate: the header may be damaged)\n",
         "Duration: unknown\n"},
        {25, 0, "Frame rate: 25/0 (not a possible frame rate: the header may be damaged)\n",
         "Duration: unknown\n"},
        {25, 0xFFFFFFFFu,
         "Frame rate: 25/4294967295 (not a possible frame rate: the header may be damaged)\n",
         "Duration: unknown\n"},
        {0xFFFFFFFFu, 1, "Frame rate: 4294967295/1 (not a possible frame rate: the header may be damaged)\n",
         "Duration: unknown\n"},
        {1, 86400, "Frame rate: 1/86400 (0.000 frames per second)\n", "Duration: 144:00:00.000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate_line);
        fwtest::MovieSpec m{
            "rate", 'i', 16, 16, false, false, false, 1, {true, false, false, true, false, false}};
        fwtest::Movie movie = fwtest::make_movie(m, 5);
        movie.file.rate_num = c.num;
        movie.file.rate_div = c.den;
        const fwtest::ToolRun r = fwtest::run_shell(fwtest::tool_command("kvtinfo", {movie_file(movie)}));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.rate_line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.duration_line), std::string::npos) << r.out;
        // Only the last case, with numerator 1, has a rate the tool accepts, so only then may
        // data-rate and bytes-per-second figures appear.
        const bool usable = c.num == 1;
        EXPECT_EQ(r.out.find("Data rate: ") != std::string::npos, usable) << r.out;
        EXPECT_EQ(r.out.find("bytes per second)") != std::string::npos, usable) << r.out;
        // The compressed byte count does not depend on the rate, so it is printed in every case.
        EXPECT_NE(r.out.find("48 bytes compressed"), std::string::npos) << r.out;
    }
}

}  // namespace
