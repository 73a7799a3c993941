// The WAVE reader of the tools: the RIFF chunk walk on well-formed, unusual
// and damaged files (never reading outside the file, never stuck), sample
// conversion and selections, and the rate and channel converter.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"
#include "tools/common/pcm_convert.h"
#include "tools/common/wav_reader.h"

namespace {

using fw::tools::WavFormat;
using fw::tools::WavStatus;
using Bytes = std::vector<uint8_t>;

// Appends the n low bytes of v, least significant first, as RIFF stores its integers; put(b,
// 0x1234, 2) adds 0x34 then 0x12.
void put(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Writes the four-byte id, a four-byte size and the body, then one zero pad byte when the body
// length is odd; the pad is not counted in the size. The default 0xFFFFFFFE means "use the body's
// real length", so any other value is written as given, which lets a chunk claim more or less than
// it holds.
void chunk(Bytes& b, const char* id, const Bytes& body, uint32_t declared = 0xFFFFFFFEu) {
    b.insert(b.end(), id, id + 4);
    put(b, declared == 0xFFFFFFFEu ? static_cast<uint32_t>(body.size()) : declared, 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}
// Tag, channels, rate, then byte rate and block align derived from them, then bits, 16 bytes in
// all; size pads with zeros (18 for the extended form) or cuts the tail (14 drops the bits field).
// For 2 channels, 44100 Hz and 16 bits the byte rate is 176400 and the block align 4.
Bytes fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, size_t size = 16) {
    Bytes f;
    put(f, tag, 2);
    put(f, channels, 2);
    put(f, rate, 4);
    put(f, rate * channels * bits / 8, 4);
    put(f, channels * bits / 8, 2);
    put(f, bits, 2);
    f.resize(size, 0);
    return f;
}
Bytes riff(const Bytes& chunks) {
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size counts the four bytes of "WAVE" and every chunk, but not the eight-byte RIFF
    // id and size themselves.
    put(b, static_cast<uint32_t>(chunks.size() + 4), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// Parses bytes in memory, counting reads outside them.
WavStatus parse(const Bytes& file, WavFormat& f, int* outside = nullptr) {
    // Serves the parser's reads from memory: a start exactly at the end is a legal empty read
    // returning 0, a start beyond the end is counted as outside the file, and a read running past
    // the end is cut to the bytes left.
    auto read = [&](uint64_t at, void* dst, size_t n) -> size_t {
        if (at > file.size()) {
            if (outside) ++*outside;
            return 0;
        }
        const size_t got = std::min<uint64_t>(n, file.size() - at);
        std::memcpy(dst, file.data() + at, got);
        return got;
    };
    // The parser gets only the reader and the total length, so every byte it looks at passes
    // through the counting lambda.
    return fw::tools::WavParse(read, file.size(), f);
}

TEST(WavParse, FormatsAndChunkLayouts) {
    const Bytes data10(10, 7);
    struct Case {
        const char* name;
        Bytes file;
        WavStatus status;
        uint32_t rate, channels, bits;
        uint64_t offset, bytes;
    };
    Bytes plain, odd_list, data_first, cut_short, streaming, partial_frame, extended_fmt;
    chunk(plain, "fmt ", fmt(1, 2, 44100, 16));
    chunk(plain, "data", data10);
    chunk(odd_list, "LIST", Bytes(5, 'x'));  // padded to 6
    chunk(odd_list, "fmt ", fmt(1, 1, 8000, 8));
    chunk(odd_list, "data", data10);
    chunk(data_first, "data", data10);
    chunk(data_first, "fmt ", fmt(1, 1, 22050, 16));
    chunk(cut_short, "fmt ", fmt(1, 1, 22050, 16));
    chunk(cut_short, "data", Bytes(7, 1), 1000);  // claims 1000, holds 7 (+1 pad)
    chunk(streaming, "fmt ", fmt(1, 2, 11025, 8));
    chunk(streaming, "data", data10, 0xFFFFFFFFu);
    chunk(partial_frame, "fmt ", fmt(1, 2, 48000, 16));
    chunk(partial_frame, "data", Bytes(10, 0));  // two frames and a half
    chunk(extended_fmt, "fmt ", fmt(1, 1, 65535, 16, 18));
    chunk(extended_fmt, "data", data10);
    // Expected offsets: a 12-byte RIFF header, 8-byte chunk headers and a 16-byte fmt body put
    // plain data at 44. The odd LIST takes 8 + 6 with its pad, giving 12 + 14 + 24 + 8 = 58. The
    // 18-byte fmt gives 46. Data lengths are whole frames: 10 bytes of 16-bit stereo keep 8. The
    // data that claims 1000 keeps the 8 bytes the file really has, 7 plus the pad.
    const Case cases[] = {
        {"plain", riff(plain), WavStatus::kOk, 44100, 2, 16, 44, 8},
        {"odd chunk before fmt", riff(odd_list), WavStatus::kOk, 8000, 1, 8, 12 + 14 + 24 + 8, 10},
        {"data before fmt", riff(data_first), WavStatus::kOk, 22050, 1, 16, 20, 10},
        {"data cut short", riff(cut_short), WavStatus::kOk, 22050, 1, 16, 44, 8},
        {"streaming size", riff(streaming), WavStatus::kOk, 11025, 2, 8, 44, 10},
        {"partial frame", riff(partial_frame), WavStatus::kOk, 48000, 2, 16, 44, 8},
        {"extended fmt", riff(extended_fmt), WavStatus::kOk, 65535, 1, 16, 46, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavFormat f;
        ASSERT_EQ(parse(c.file, f), c.status);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.bits, c.bits);
        // frame_bytes is channels times bytes per sample, e.g. 2 * 16 / 8 = 4 for plain.
        EXPECT_EQ(f.frame_bytes, c.channels * c.bits / 8);
        EXPECT_EQ(f.data_offset, c.offset);
        EXPECT_EQ(f.data_bytes, c.bytes);
        // Whatever size the data chunk claims, the accepted range never reaches past the end of
        // the file.
        EXPECT_LE(f.data_offset + f.data_bytes, c.file.size());
    }
}

TEST(WavParse, RefusedFiles) {
    // Wraps a format body into a RIFF file, followed by eight zero data bytes unless data is
    // false.
    auto with = [](const Bytes& format, bool data = true) {
        Bytes b;
        chunk(b, "fmt ", format);
        if (data) chunk(b, "data", Bytes(8, 0));
        return riff(b);
    };
    Bytes huge_first;  // a chunk whose size leaps past the file: the walk ends there
    chunk(huge_first, "junk", Bytes(4, 0), 0xFFFFFFF0u);
    chunk(huge_first, "fmt ", fmt(1, 1, 8000, 16));
    Bytes not_wave = with(fmt(1, 1, 8000, 16));
    // Byte 8 is the 'W' of "WAVE", right after the RIFF id and size, so the file keeps its RIFF
    // header but names another form.
    not_wave[8] = 'A';
    struct Case {
        const char* name;
        Bytes file;
        WavStatus status;
    };
    // Files with no usable format chunk give kNotWave; "fmt past the end" declares 16 bytes but
    // holds 2. Well-formed formats outside what is read (tag, bits, channels, rate 0 or 96000)
    // give kUnsupported. A good format without data gives kNoData.
    const Case cases[] = {
        {"empty", {}, WavStatus::kNotWave},
        {"RIFF only", Bytes{'R', 'I', 'F', 'F'}, WavStatus::kNotWave},
        {"not WAVE", not_wave, WavStatus::kNotWave},
        {"no fmt", riff({}), WavStatus::kNotWave},
        {"fmt too short", with(fmt(1, 1, 8000, 16, 14)), WavStatus::kNotWave},
        {"fmt past the end", riff(Bytes{'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0}), WavStatus::kNotWave},
        {"huge chunk", riff(huge_first), WavStatus::kNotWave},
        {"float samples", with(fmt(3, 1, 8000, 32)), WavStatus::kUnsupported},
        {"extensible", with(fmt(0xFFFE, 2, 44100, 16)), WavStatus::kUnsupported},
        {"24-bit", with(fmt(1, 1, 8000, 24)), WavStatus::kUnsupported},
        {"three channels", with(fmt(1, 3, 8000, 16)), WavStatus::kUnsupported},
        {"no channels", with(fmt(1, 0, 8000, 16)), WavStatus::kUnsupported},
        {"rate 0", with(fmt(1, 1, 0, 16)), WavStatus::kUnsupported},
        {"rate 96000", with(fmt(1, 1, 96000, 16)), WavStatus::kUnsupported},
        {"no data", with(fmt(1, 1, 8000, 16), false), WavStatus::kNoData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavFormat f;
        int outside = 0;
        EXPECT_EQ(parse(c.file, f, &outside), c.status);
        // Refusing a file must also happen without a single read past its end.
        EXPECT_EQ(outside, 0);
    }
}

// Random damage to a valid file: the parse always ends, never reads outside
// the file, and what it accepts lies inside the file.
TEST(WavParse, DamagedFilesStayInside) {
    Bytes body;
    // The odd-length LIST chunk makes the walk step over a pad byte before it reaches fmt and
    // data.
    chunk(body, "LIST", Bytes(9, 'i'));
    chunk(body, "fmt ", fmt(1, 2, 22050, 16));
    chunk(body, "data", Bytes(64, 3));
    const Bytes good = riff(body);
    // A fixed seed makes every round repeatable; each round starts again from the good file.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        Bytes b = good;
        // One to four bytes are overwritten with random values; in one round out of four the file
        // is also cut to a random shorter length, possibly zero.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        WavFormat f;
        int outside = 0;
        if (parse(b, f, &outside) == WavStatus::kOk) {
            ASSERT_LE(f.data_offset + f.data_bytes, b.size());
            // Accepted data must hold whole frames only.
            ASSERT_EQ(f.data_bytes % f.frame_bytes, 0u);
        }
        ASSERT_EQ(outside, 0);
    }
}

// Writes a file with one fmt and one data chunk into a scratch directory; every call uses the name
// s.wav, so a later call replaces the earlier file.
class WavFile : public ::testing::Test {
protected:
    std::string write(uint32_t rate, uint32_t channels, uint32_t bits, const Bytes& samples) {
        Bytes b;
        chunk(b, "fmt ", fmt(1, channels, rate, bits));
        chunk(b, "data", samples);
        const std::string path = dir_.file("s.wav");
        fwtest::write_file(path, riff(b));
        return path;
    }
    static Bytes pcm16(const std::vector<int16_t>& v) {
        Bytes b;
        // Stores each sample's two's-complement bits, low byte first, so -1 becomes FF FF.
        for (int16_t s : v) put(b, static_cast<uint16_t>(s), 2);
        return b;
    }
    fwtest::ScratchDir dir_;
};

TEST_F(WavFile, EightBitSamplesBecomeSixteenBit) {
    fw::tools::WavReader r;
    ASSERT_EQ(r.open(write(8000, 1, 8, {0, 128, 255, 1})), WavStatus::kOk);
    int16_t out[8] = {};
    // Unsigned 8-bit samples become (v - 128) * 256: 0 gives -32768, 128 gives 0, 255 gives 32512
    // and 1 gives -32512. read returns the number of frames read, four here though there is room
    // for eight.
    ASSERT_EQ(r.read(out, 8), 4u);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{-32768, 0, 32512, -32512}));
    // At the end read returns 0; rewind starts again from the first frame.
    EXPECT_EQ(r.read(out, 8), 0u);
    r.rewind();
    EXPECT_EQ(r.read(out, 2), 2u);
}

TEST_F(WavFile, SelectionsInMilliseconds) {
    std::vector<int16_t> v(2000);  // 1000 stereo frames at 1000 Hz: one per millisecond
    // Both channels of frame k hold k, so the first sample read names the frame where a selection
    // starts.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(i / 2);
    fw::tools::WavReader r;
    ASSERT_EQ(r.open(write(1000, 2, 16, pcm16(v))), WavStatus::kOk);
    struct Case {
        int64_t start, end;
        uint64_t frames;
        int16_t first;
    };
    // An end of -1 reads to the file's end. An end before the start also reads from the start to
    // the end: 500 frames from 500 ms. A start past the end selects nothing. An end beyond the
    // file is cut to it: 900 to 1000 ms gives 100 frames. Each select repositions the same reader.
    for (const Case& c : {Case{0, -1, 1000, 0}, Case{250, -1, 750, 250}, Case{250, 500, 250, 250},
                          Case{500, 250, 500, 500}, Case{2000, -1, 0, 0}, Case{900, 5000, 100, 900}}) {
        SCOPED_TRACE(c.start);
        r.select(c.start, c.end);
        EXPECT_EQ(r.frames(), c.frames);
        // Room for 1001 stereo frames, one more than the file holds, so the count read shows the
        // selection's own limit.
        std::vector<int16_t> out(2 * 1000 + 2);
        ASSERT_EQ(r.read(out.data(), 1001), c.frames);
        if (c.frames) {
            EXPECT_EQ(out[0], c.first);
        }
    }
}

TEST_F(WavFile, ConversionAveragesDownAndInterpolatesUp) {
    // 22050 Hz stereo read as 11025 Hz mono: each output is the mean of two
    // input frames, left and right together.
    {
        fw::tools::WavReader r;
        ASSERT_EQ(r.open(write(22050, 2, 16, pcm16({100, 300, 500, 700, -1000, -3000, 1, 2}))),
                  WavStatus::kOk);
        fw::tools::PcmConverter c(r, 11025, 1);
        int16_t out[4] = {};
        // Four input frames at twice the output rate give two output frames.
        ASSERT_EQ(c.read(out, 4), 2u);
        EXPECT_EQ(out[0], 400);   // (100 + 500) / 2 and (300 + 700) / 2, then their mean
        EXPECT_EQ(out[1], -999);  // (-1000 + 1) / 2 = -499, (-3000 + 2) / 2 = -1499
    }
    // 11025 Hz read as 44100 Hz: three interpolated samples between inputs.
    {
        fw::tools::WavReader r;
        ASSERT_EQ(r.open(write(11025, 1, 16, pcm16({0, 1024, 0}))), WavStatus::kOk);
        // The one source channel is copied to both output channels.
        fw::tools::PcmConverter c(r, 44100, 2);
        int16_t out[32] = {};
        // Three inputs at a quarter of the rate give twelve output frames. After the last input
        // the output holds its value, the trailing zeros, as no later sample follows.
        ASSERT_EQ(c.read(out, 16), 12u);
        // Between 0 and 1024 each of the four steps is 1024 / 4 = 256.
        const std::vector<int16_t> left = {0, 256, 512, 768, 1024, 768, 512, 256, 0, 0, 0, 0};
        for (size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(out[2 * i], left[i]) << i;
            EXPECT_EQ(out[2 * i + 1], left[i]) << i;
        }
        c.rewind();
        // After rewind the same twelve frames come out again.
        EXPECT_EQ(c.read(out, 16), 12u);
    }
    // Same rate: the samples themselves.
    {
        fw::tools::WavReader r;
        ASSERT_EQ(r.open(write(8000, 2, 16, pcm16({1, 2, 3, 4}))), WavStatus::kOk);
        // Zero rate and zero channels keep the source's own rate and channel count, as the next
        // checks show.
        fw::tools::PcmConverter c(r, 0, 0);
        EXPECT_EQ(c.rate(), 8000u);
        EXPECT_EQ(c.channels(), 2u);
        int16_t out[4] = {};
        ASSERT_EQ(c.read(out, 4), 2u);
        EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{1, 2, 3, 4}));
    }
}

}  // namespace
