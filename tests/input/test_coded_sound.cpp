// MP3 sound through the mpg123 adapter and the packet placement the movie
// sound readers share: a tone coded by lame decodes to the tone (its level
// and pitch on both channels), lasts as many frames as its packets say, reads
// exactly the same from any position as from the start, and the same again
// as the sound stream of an AVI movie.
#include <gtest/gtest.h>

#include <cmath>

#include "input_test_support.h"
#include "kvtutil/input/avi/avi_sound.h"
#include "kvtutil/input/sound/packet_sound.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mp3_frames.h"

namespace fwtest {
namespace {

bool have(const char* program) { return run_shell(std::string("command -v ") + program).status == 0; }

std::vector<int16_t> read_samples(fw::sound::PacketSound& s, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    const size_t got = s.read(reinterpret_cast<uint8_t*>(out.data()), out.size() * 2);
    out.resize(got / 2);
    return out;
}

TEST(CodedSound, Mp3ToneDecodesAndReadsTheSameFromAnyPosition) {
    if (!have("lame") || !have("sox")) GTEST_SKIP() << "lame or sox is not installed";
    ScratchDir dir;
    const ToolRun r =
        run_shell("sox -n -r 44100 -c 2 -b 16 " + shell_quoted(dir.file("tone.wav")) +
                  " synth 2 sine 440 sine 660 vol 0.5 && lame --quiet -t -b 128 " +
                  shell_quoted(dir.file("tone.wav")) + " " + shell_quoted(dir.file("tone.mp3")) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    fw::sound::PacketList list;
    list.packets = mp3_frames(read_bytes(dir.file("tone.mp3")));
    ASSERT_GT(list.packets.size(), 70u);
    list.timescale = 44100;
    list.end_time = uint64_t{list.packets.size()} * 1152;
    const size_t packets = list.packets.size();
    auto open = [&] {
        fw::input::FilePtr file(KVTFileOpen(65536, dir.file("tone.mp3").c_str(), KVTFILE_READ));
        return fw::sound::PacketSound::coded(std::move(file), list, fw::sound::make_mpeg_audio_decoder(), 10);
    };
    auto s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rate(), 44100u);
    EXPECT_EQ(s->channels(), 2u);
    EXPECT_EQ(s->bits(), 16u);
    ASSERT_EQ(s->frames(), packets * 1152);
    const std::vector<int16_t> all = read_samples(*s, s->frames());
    ASSERT_EQ(all.size(), s->frames() * 2);
    EXPECT_EQ(s->errors(), 0u);
    // Level and pitch over the second half second: 440 Hz left, 660 Hz right.
    for (int c = 0; c < 2; ++c) {
        double energy = 0;
        int crossings = 0;
        for (size_t f = 22050; f < 44100; ++f) {
            const int16_t v = all[2 * f + c], before = all[2 * (f - 1) + c];
            energy += double(v) * v;
            crossings += (before < 0) != (v < 0);
        }
        const double rms = std::sqrt(energy / 22050);
        EXPECT_NEAR(rms, 16384 / std::sqrt(2.0), 1500) << "channel " << c;
        EXPECT_NEAR(crossings, c == 0 ? 440 : 660, 6) << "channel " << c;
    }
    // From any position exactly what the whole read had there.
    auto again = open();
    for (uint64_t frame :
         std::initializer_list<uint64_t>{0, 1, 1151, 1152, 30000, 44100 * 3 / 2, packets * 1152 - 10}) {
        SCOPED_TRACE(frame);
        again->seek(frame);
        const std::vector<int16_t> piece = read_samples(*again, 3000);
        ASSERT_EQ(piece.size(), std::min<size_t>(6000, all.size() - frame * 2));
        EXPECT_TRUE(
            std::equal(piece.begin(), piece.end(), all.begin() + static_cast<std::ptrdiff_t>(frame * 2)));
    }
    // The same frames as the sound of an AVI movie (one frame a chunk, timed
    // by blocks of 1152 sample frames) come out the same.
    const std::vector<uint8_t> mp3 = read_bytes(dir.file("tone.mp3"));
    AviVideoSpec v;
    v.frames.assign(packets, std::vector<uint8_t>(4 * 2 * 3, 9));
    AviSoundSpec a;
    a.format_tag = 0x55, a.channels = 2, a.rate = 44100, a.scale = 1152, a.block_align = 1152;
    a.bytes_per_second = 16000;
    for (const auto& p : list.packets)
        a.chunks.emplace_back(mp3.begin() + static_cast<std::ptrdiff_t>(p.offset),
                              mp3.begin() + static_cast<std::ptrdiff_t>(p.offset + p.size));
    write_avi(dir.file("tone.avi"), v, &a);
    auto avi = fw::avi::AviSound::open(dir.file("tone.avi"), 1);
    ASSERT_TRUE(avi);
    EXPECT_EQ(avi->format().rate, 44100u);
    ASSERT_EQ(avi->sample_frames(), packets * 1152);
    std::vector<int16_t> from_avi(all.size());
    std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(from_avi.data()), from_avi.size() * 2);
    size_t n = 0;
    while (size_t k = avi->read(bytes.subspan(n, std::min<size_t>(10000, bytes.size() - n)))) n += k;
    EXPECT_EQ(n, bytes.size());
    EXPECT_EQ(from_avi, all);
}

}  // namespace
}  // namespace fwtest
