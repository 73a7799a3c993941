// HEVC (libde265) and AV1 (dav1d) in MP4: clips made with x265 and aomenc
// decode to exactly the pictures of a decoder nobody here wrote (x265's own
// reconstruction, aomdec's output), every frame in display order, also from
// a later start frame.
#include <gtest/gtest.h>

#include <cstring>

#include "input_test_support.h"
#include "kvtutil/input/y4m/y4m_pixels.h"
#include "tests/support/mp4_writer.h"

namespace fwtest {
namespace {

// With the frame rate 25:1 and key frames every 8 units, the 20 frames have key frames at 0, 8 and
// 16; W and H are even, so each 4:2:0 chroma plane is exactly W/2 by H/2.
constexpr uint32_t W = 96, H = 64, kFrames = 20;

// Looked up again on every call; exit status 0 from `command -v` means the program is on the PATH.
bool have(const char* program) { return run_shell(std::string("command -v ") + program).status == 0; }

std::string moving_clip() {
    std::string s =
        "YUV4MPEG2 W" + std::to_string(W) + " H" + std::to_string(H) + " F25:1 Ip A1:1 C420jpeg\n";
    for (uint32_t k = 0; k < kFrames; ++k) {
        s += "FRAME\n";
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                // The subtractions are unsigned, so a coordinate left of or above the square wraps
                // to a huge value and one comparison tests both bounds: for k = 2, columns 16 to
                // 35 and rows 10 to 25.
                const bool square = x - 10 - 3 * k < 20 && y - 8 - k < 16;
                s += static_cast<char>(square ? 220 : (x * 7 + y * 3 + ((x ^ y) & 12) * 4 + k * 2) & 255);
            }
        // Cb then Cr, each a quarter of the luma area; both planes shift with k.
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t y = 0; y < H / 2; ++y)
                for (uint32_t x = 0; x < W / 2; ++x) s += static_cast<char>(96 + c * 40 + ((x + y + k) & 31));
    }
    return s;
}

// Frame k starts at k times frame_bytes in the raw planar file, so the file must hold at least k +
// 1 frames.
std::vector<uint32_t> reference_pixels(const std::vector<uint8_t>& yuv, uint32_t k) {
    fw::tools::y4m::Header h;
    h.width = W, h.height = H;
    const size_t bytes = h.frame_bytes();
    std::vector<uint32_t> out(size_t{W} * H);
    fw::tools::y4m::PixelConverter(h).convert(std::span(yuv).subspan(k * bytes, bytes), out.data(), W);
    // Only the top byte is cleared, so the exact comparison passes only if delivered pixels carry
    // zero there too.
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
}

// Copies W pixels from each row and skips any padding between W * 4 bytes and output_pitch.
std::vector<uint32_t> delivered(const FrameSource& fs) {
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < H; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(fs.output + size_t{y} * fs.output_pitch);
        out.insert(out.end(), row, row + W);
    }
    return out;
}

// HEVC access units cut at x265's delimiters (--aud); IDR units are key.
void hevc_units(const std::vector<uint8_t>& b, Mp4Video& m) {
    std::vector<size_t> starts;
    // Matches a 00 00 01 start code whose NAL type (bits 1 to 6 of the header byte) is 35, an
    // access unit delimiter; a zero byte just before it is taken into the unit as part of a
    // four-byte start code.
    for (size_t i = 0; i + 4 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && ((b[i + 3] >> 1) & 63) == 35)
            starts.push_back(i > 0 && b[i - 1] == 0 ? i - 1 : i);
    // If no delimiter is found, the whole stream becomes a single unit.
    if (starts.empty() || starts[0] > 0) starts.insert(starts.begin(), 0);  // the first unit has no delimiter
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : b.size();
        m.units.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                             b.begin() + static_cast<std::ptrdiff_t>(end));
        bool idr = false;
        // A unit is key if any of its NAL units has type 19 or 20, the two IDR types.
        for (size_t i = starts[k]; i + 3 < end; ++i)
            if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && ((b[i + 3] >> 1) & 63) >= 19 &&
                ((b[i + 3] >> 1) & 63) <= 20)
                idr = true;
        m.key.push_back(idr);
    }
}

// The temporal units of an IVF file; key frames every 8 (the encoder was told so).
void ivf_units(const std::vector<uint8_t>& b, Mp4Video& m) {
    // Skips the 32-byte IVF file header; each frame then has a 12-byte header whose first four
    // bytes are its little-endian payload size.
    for (size_t i = 32; i + 12 <= b.size();) {
        const size_t n = b[i] | b[i + 1] << 8 | b[i + 2] << 16 | size_t{b[i + 3]} << 24;
        // Written as a subtraction so that a huge n cannot overflow; a frame running past the end
        // stops the loop and is dropped.
        if (n > b.size() - i - 12) break;
        m.units.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(i + 12),
                             b.begin() + static_cast<std::ptrdiff_t>(i + 12 + n));
        // Marks units 0, 8 and 16 as key, matching the key frame distance of 8 given to aomenc.
        m.key.push_back(m.key.size() % 8 == 0);
        i += 12 + n;
    }
}

struct CodecCase {
    const char* name;
    const char* encoder;
    // Encodes in.y4m in `dir` into the reference pictures ref.yuv and the clip's units.
    std::string (*command)(const ScratchDir& dir);
    void (*units)(const std::vector<uint8_t>& stream, Mp4Video& m);
    const char* stream_file;
};

// The reconstruction is written at 8 bits to ref.yuv; closed groups of 8 start with IDR pictures
// that hevc_units marks key.
std::string x265_command(const ScratchDir& d) {
    return "x265 --log-level none --preset ultrafast --no-open-gop --keyint 8 --min-keyint 8 --bframes 3 "
           "--aud "
           "--input-depth 8 --output-depth 8 --recon " +
           shell_quoted(d.file("ref.yuv")) + " --recon-depth 8 -o " + shell_quoted(d.file("clip.bin")) + " " +
           shell_quoted(d.file("in.y4m")) + " 2>&1";
}

// aomdec runs only if aomenc succeeded, and its raw output becomes the reference; --limit=20
// matches kFrames.
std::string aomenc_command(const ScratchDir& d) {
    return "aomenc --quiet --ivf --limit=20 --cpu-used=8 --kf-min-dist=8 --kf-max-dist=8 -o " +
           shell_quoted(d.file("clip.bin")) + " " + shell_quoted(d.file("in.y4m")) +
           " 2>&1 && aomdec --rawvideo -o " + shell_quoted(d.file("ref.yuv")) + " " +
           shell_quoted(d.file("clip.bin")) + " 2>&1";
}

class Mp4Codecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(Mp4Codecs, DecodeExactlyInDisplayOrder) {
    const CodecCase& c = GetParam();
    if (!have(c.encoder)) GTEST_SKIP() << c.encoder << " is not installed";
    ScratchDir dir;
    write_bytes(dir.file("in.y4m"), moving_clip());
    const ToolRun r = run_shell(c.command(dir));
    ASSERT_EQ(r.status, 0) << r.out;
    Mp4Video m;
    // Five bytes: the four-character code and the string literal's terminating null.
    std::memcpy(m.codec, c.name, 5);
    m.width = W, m.height = H;
    c.units(read_bytes(dir.file("clip.bin")), m);
    ASSERT_EQ(m.units.size(), kFrames);
    write_mp4(dir.file("clip.mp4"), m);
    m.fragmented = true;
    write_mp4(dir.file("fragmented.mp4"), m);
    const std::vector<uint8_t> ref = read_bytes(dir.file("ref.yuv"));
    for (const char* file : {"clip.mp4", "fragmented.mp4"}) {
        SCOPED_TRACE(file);
        Source fs(open_plain(dir.file(file)));
        ASSERT_TRUE(fs) << all_messages();
        EXPECT_EQ(fs->frame_count, kFrames);
        for (uint32_t k = 0; k < kFrames; ++k) {
            ASSERT_EQ(get(fs.get()), 1);
            ASSERT_EQ(delivered(*fs), reference_pixels(ref, k)) << "frame " << k;
        }
        // Start 13 delivers reference frame 12 first, so the start counts from 1; frame 12 lies
        // between the key frames at 8 and 16.
        Source later(open_plain(dir.file(file), 0, 13));
        ASSERT_TRUE(later);
        for (uint32_t k = 12; k < kFrames; ++k) {
            ASSERT_EQ(get(later.get()), 1);
            ASSERT_EQ(delivered(*later), reference_pixels(ref, k)) << "frame " << k;
        }
    }
}

// The name generator makes the test names hvc1 and av01.
INSTANTIATE_TEST_SUITE_P(Codecs, Mp4Codecs,
                         ::testing::Values(CodecCase{"hvc1", "x265", x265_command, hevc_units, "clip.bin"},
                                           CodecCase{"av01", "aomenc", aomenc_command, ivf_units,
                                                     "clip.bin"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fwtest
