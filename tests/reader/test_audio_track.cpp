// Sound tracks of the Orvo reader: opening by format word, finding a track's
// chunk in each packet, cutting to the decoded byte count, 8-bit conversion and
// packets that claim more than they hold.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/audio/decoder.h"
#include "kvt_audio.h"
#include "kvt_reader.h"
#include "kvtutil/reader/audio_track.h"
#include "tests/support/orvo_file_builder.h"
#include "tests/support/test_env.h"

namespace {

using fwtest::push_u32;

constexpr uint32_t k16 = 0x40000000, kStereo = 0x20000000, kDct = 0x10000000, kRdft = 0x80000000;

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// a + b (written out by hand: g++ 12 warns wrongly about vector::insert here).
std::vector<uint8_t> append(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    const size_t at = a.size();
    a.resize(at + b.size());
    if (!b.empty()) std::memcpy(a.data() + at, b.data(), b.size());
    return a;
}

// One sound chunk: [L][D][coded bytes], or just [0].
std::vector<uint8_t> chunk(uint32_t decoded, const std::vector<uint8_t>& coded) {
    std::vector<uint8_t> out;
    if (decoded == 0 && coded.empty()) {
        push_u32(out, 0);
        return out;
    }
    push_u32(out, static_cast<uint32_t>(coded.size() + 4));
    push_u32(out, decoded);
    return append(out, coded);
}

class AudioTrackTest : public ::testing::Test {
protected:
    OrvoReader* open(const fwtest::OrvoFileSpec& spec) {
        const std::string path = dir_.file("sound.orv");
        fwtest::write_file(path, fwtest::build_orvo(spec));
        return OrvoReaderOpen(path.c_str(), 0x8004000);
    }
    fwtest::ScratchDir dir_;
};

TEST_F(AudioTrackTest, OpensOnlyKnownVariants) {
    fwtest::OrvoFileSpec spec;
    spec.track_format = {22050 | k16 | kStereo | kDct, 11025, 8000 | kDct | kRdft, 44100 | kRdft};
    spec.track_max = {4000, 100, 100, 100};
    std::vector<uint8_t> packet;
    for (int i = 0; i < 4; ++i) push_u32(packet, 0);
    packet.resize(packet.size() + 16);
    spec.packets = {packet};
    OrvoReader* r = open(spec);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(OrvoAudioTrackOpen(nullptr, 0), nullptr);
    EXPECT_EQ(OrvoAudioTrackOpen(r, 4), nullptr);
    EXPECT_EQ(OrvoAudioTrackOpen(r, 1), nullptr);  // neither variant flag

    OrvoAudioTrack* t = OrvoAudioTrackOpen(r, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sample_rate, 22050u);
    EXPECT_EQ(t->bits, 16u);
    EXPECT_EQ(t->channels, 2u);
    EXPECT_EQ(t->buffer_size, 4000u);
    EXPECT_EQ(reinterpret_cast<fw::TrackRecord*>(t)->decoder->dct, 1u);
    OrvoAudioTrackClose(t);

    t = OrvoAudioTrackOpen(r, 2);  // both flags: the RDFT variant wins
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->bits, 8u);
    EXPECT_EQ(t->channels, 1u);
    EXPECT_EQ(t->buffer_size, 50u);
    EXPECT_EQ(reinterpret_cast<fw::TrackRecord*>(t)->decoder->dct, 0u);
    OrvoAudioTrackClose(t);
    OrvoAudioTrackClose(nullptr);
    OrvoReaderClose(r);
}

// Frame after frame, each track's output equals what a decoder of its own makes
// of the same coded bytes, cut to the packet's decoded byte count.
TEST_F(AudioTrackTest, DecodesEachTracksChunkFrameByFrame) {
    fwtest::OrvoFileSpec spec;
    spec.track_format = {22050 | k16 | kStereo | kDct, 11025 | kRdft};
    spec.track_max = {20000, 6000};
    struct Frame {
        uint32_t d0, d1;  // decoded byte counts of the two tracks (0: empty chunk)
    };
    const Frame frames[] = {{7000, 3000}, {0, 1500}, {3000, 0}, {1000, 2500}};
    std::vector<std::vector<uint8_t>> coded0, coded1;
    for (uint32_t k = 0; k < 4; ++k) {
        coded0.push_back(frames[k].d0 ? random_bytes(6000, 10 + k) : std::vector<uint8_t>{});
        coded1.push_back(frames[k].d1 ? random_bytes(3000, 20 + k) : std::vector<uint8_t>{});
        std::vector<uint8_t> packet = append(chunk(frames[k].d0, coded0[k]), chunk(frames[k].d1, coded1[k]));
        push_u32(packet, 8);  // a stand-in luma field and plane
        push_u32(packet, 0);
        spec.packets.push_back(packet);
    }
    OrvoReader* r = open(spec);
    ASSERT_NE(r, nullptr);
    OrvoAudioTrack* t0 = OrvoAudioTrackOpen(r, 0);
    OrvoAudioTrack* t1 = OrvoAudioTrackOpen(r, 1);
    ASSERT_TRUE(t0 && t1);
    OrvoAudioDecoder* ref0 = OrvoAudioDecoderOpen(22050, 2, 1);
    OrvoAudioDecoder* ref1 = OrvoAudioDecoderOpen(11025, 1, 0);

    // What a decoder makes of the coded bytes until `decoded` bytes are out.
    auto expect = [](OrvoAudioDecoder* d, const std::vector<uint8_t>& coded, uint32_t decoded,
                     bool eight_bit) {
        std::vector<uint8_t> out;
        size_t pos = 0;
        while (decoded) {
            const int16_t* s;
            uint32_t n;
            const void* next;
            if (!OrvoAudioDecodeBlock(d, &s, &n, coded.data() + pos,
                                      static_cast<uint32_t>(coded.size() - pos), &next)) {
                break;
            }
            pos = static_cast<const uint8_t*>(next) - coded.data();
            const uint32_t take = std::min(n, decoded);
            for (uint32_t i = 0; i < take / 2; ++i) {
                const auto v = static_cast<uint16_t>(s[i]);
                if (eight_bit) {
                    out.push_back(static_cast<uint8_t>((v >> 8) + 128));
                } else {
                    out.push_back(static_cast<uint8_t>(v));
                    out.push_back(static_cast<uint8_t>(v >> 8));
                }
            }
            decoded -= take;
        }
        return out;
    };

    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> out(t0->buffer_size + 64, 0xA5);
        uint32_t n = OrvoAudioTrackDecode(t0, out.data());
        EXPECT_EQ(n, frames[k].d0);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n),
                  expect(ref0, coded0[k], frames[k].d0, false));
        std::vector<uint8_t> out8(t1->buffer_size + 64, 0xA5);
        n = OrvoAudioTrackDecode(t1, out8.data());
        const std::vector<uint8_t> want8 = expect(ref1, coded1[k], frames[k].d1, true);
        EXPECT_EQ(std::vector<uint8_t>(out8.begin(), out8.begin() + n), want8);
        if (frames[k].d1) {
            EXPECT_EQ(n, frames[k].d1 / 2);  // 8-bit tracks give half the decoded count
        }
        OrvoReaderStep(r);
    }
    OrvoAudioDecoderClose(ref0);
    OrvoAudioDecoderClose(ref1);
    OrvoAudioTrackClose(t0);
    OrvoAudioTrackClose(t1);
    OrvoReaderClose(r);
}

// Packets whose fields overstate what they hold never make the decode write
// past the track's buffer or read past the packet.
TEST_F(AudioTrackTest, DamagedChunksStayInsideTheirBuffers) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        uint32_t max_written;
    };
    std::vector<uint8_t> too_long;
    push_u32(too_long, 100000);  // length past the packet
    push_u32(too_long, 4000);
    too_long.resize(200);
    const std::vector<uint8_t> coded = random_bytes(8000, 3);
    const Case cases[] = {
        {"decoded count beyond the buffer", chunk(0x7FFFFFF0, coded), 1000},
        {"length past the packet", too_long, 0},
        {"zero decoded count", chunk(0, coded), 0},
        {"empty chunk", chunk(0, {}), 0},
        {"coded bytes end early", chunk(1000, random_bytes(40, 4)), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::OrvoFileSpec spec;
        spec.track_format = {22050 | k16 | kDct};
        spec.track_max = {1000};
        spec.packets = {c.packet};
        OrvoReader* r = open(spec);
        ASSERT_NE(r, nullptr);
        OrvoAudioTrack* t = OrvoAudioTrackOpen(r, 0);
        ASSERT_NE(t, nullptr);
        std::vector<uint8_t> out(t->buffer_size + 64, 0xA5);
        const uint32_t n = OrvoAudioTrackDecode(t, out.data());
        EXPECT_LE(n, c.max_written);
        for (size_t i = t->buffer_size; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << i;
        OrvoAudioTrackClose(t);
        OrvoReaderClose(r);
    }
}

}  // namespace
