// Coded sound in movies: AAC-LC in MP4 (raw data blocks from a small test
// writer: silence, and noise in the lowest band at known energies) and MPEG-1
// Layer II in MP4 and AVI (twolame's encoding of a sox sine) decode with the
// lengths the files give and the sound they hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "input_test_support.h"
#include "kvt_quicktime.h"
#include "kvtutil/input/avi/avi_sound.h"
#include "tests/support/aac_lc_frames.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mp4_writer.h"

namespace fwtest {
namespace {

struct SoundCloser {
    void operator()(QTSFileReader* r) const { QTSFileClose(r); }
};
using Sound = std::unique_ptr<QTSFileReader, SoundCloser>;

// 20 frames at 25 per second; the sound reader never decodes the pictures.
Mp4Video stand_in_video() {
    Mp4Video v;
    v.width = 16, v.height = 16;
    for (int i = 0; i < 20; ++i)
        v.units.push_back({0, 0, 0, 1, 0x65, uint8_t(i), 0x80}), v.key.push_back(i == 0);
    return v;
}

std::vector<int16_t> read_all(QTSFileReader* r) {
    std::vector<uint8_t> bytes, buffer(4000);
    while (bytes.size() < r->bytes) {
        const uint32_t n = QTSFileGet(r, buffer.data(), static_cast<uint32_t>(buffer.size()));
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

double energy(std::span<const int16_t> s) {
    double e = 0;
    for (int16_t v : s) e += double(v) * v;
    return e;
}

constexpr uint32_t kAacPackets = 35;  // 35 x 1024 frames at 44100 Hz: the video's 0.8 s

Mp4Sound aac_track(uint32_t channels, const std::vector<std::vector<uint8_t>>& packets) {
    Mp4Sound s;
    std::memcpy(s.format, "mp4a", 5);
    s.rate = 44100, s.channels = channels, s.bits = 16;
    s.config = aac_lc_config(4, channels);
    s.packets = packets;
    return s;
}

TEST(AacInMp4, SilenceHasTheTracksLengthAndIsExactlySilent) {
    ScratchDir dir;
    for (uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        const Mp4Sound s = aac_track(channels, std::vector(kAacPackets, aac_silent_block(channels)));
        write_mp4(dir.file("silence.mp4"), stand_in_video(), &s);
        Sound r(QTSFileOpen(dir.file("silence.mp4").c_str(), 1));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rate, 44100u);
        EXPECT_EQ(r->bits, 16u);
        // libfaad gives mono as two equal channels (a mono stream may carry
        // parametric stereo).
        EXPECT_EQ(r->channels, 2u);
        EXPECT_EQ(r->bytes, uint64_t{kAacPackets} * 1024 * 4);
        const std::vector<int16_t> got = read_all(r.get());
        EXPECT_EQ(got.size(), size_t{kAacPackets} * 1024 * 2);
        EXPECT_EQ(energy(got), 0.0);
        EXPECT_EQ(r->errors, 0u);
        // From a later position: the rest of the track, still silent.
        QTSFileGoto(r.get(), 500);
        const std::vector<int16_t> rest = read_all(r.get());
        EXPECT_EQ(energy(rest), 0.0);
    }
}

// Noise in band 0 (below 90 Hz at 44100 Hz): a low sound whose amplitude
// doubles with every 4 steps of energy, so the second half (8 steps up) has
// 16 times the energy of the first.
TEST(AacInMp4, NoiseBandsDecodeAtTheirEnergyAndStayLow) {
    ScratchDir dir;
    std::vector<std::vector<uint8_t>> packets;
    for (uint32_t i = 0; i < kAacPackets + 1; ++i)
        packets.push_back(aac_noise_block(i <= kAacPackets / 2 ? 40 : 48));
    const Mp4Sound s = aac_track(1, packets);
    write_mp4(dir.file("noise.mp4"), stand_in_video(), &s);
    Sound r(QTSFileOpen(dir.file("noise.mp4").c_str(), 1));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->channels, 2u);  // mono given as two equal channels
    const std::vector<int16_t> both = read_all(r.get());
    ASSERT_EQ(both.size(), size_t{kAacPackets + 1} * 1024 * 2);
    EXPECT_EQ(r->errors, 0u);
    std::vector<int16_t> got;
    for (size_t i = 0; i < both.size(); i += 2) {
        ASSERT_EQ(both[i], both[i + 1]) << i;
        got.push_back(both[i]);
    }
    // Whole packets away from the change (the decoder overlaps each with the next).
    const std::span<const int16_t> all(got);
    const double low = energy(all.subspan(2 * 1024, 12 * 1024));
    const double high = energy(all.subspan(21 * 1024, 12 * 1024));
    ASSERT_GT(low, 0.0);
    EXPECT_NEAR(high / low, 16.0, 4.0);
    // A sound below 90 Hz changes little from one sample to the next.
    double steps = 0;
    for (size_t i = 21 * 1024 + 1; i < 33 * 1024; ++i) steps += std::pow(double(got[i]) - got[i - 1], 2);
    EXPECT_LT(steps / high, 0.01);
}

TEST(AacInMp4, DamagedPacketsAreCountedNotFatal) {
    ScratchDir dir;
    std::vector<std::vector<uint8_t>> packets(kAacPackets, aac_silent_block(2));
    packets[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Mp4Sound s = aac_track(2, packets);
    write_mp4(dir.file("damaged.mp4"), stand_in_video(), &s);
    Sound r(QTSFileOpen(dir.file("damaged.mp4").c_str(), 1));
    ASSERT_TRUE(r);
    const std::vector<int16_t> got = read_all(r.get());
    EXPECT_EQ(got.size(), size_t{kAacPackets} * 1024 * 2);  // the damaged packet's time is kept
    EXPECT_GE(r->errors, 1u);
}

// ---- MPEG-1 Layer II ---------------------------------------------------------

bool have(const char* program) { return run_shell(std::string("command -v ") + program).status == 0; }

struct Mp2Clip {
    std::vector<int16_t> source;  // the sine as sox wrote it, 48000 Hz stereo
    std::vector<std::vector<uint8_t>> frames;
};

// A 440 Hz sine (left) and 1000 Hz (right), 0.8 s, encoded at 192 kbit/s.
Mp2Clip mp2_clip(const ScratchDir& dir) {
    Mp2Clip c;
    const std::string wav = dir.file("sine.wav"), raw = dir.file("sine.raw"), mp2 = dir.file("sine.mp2");
    const ToolRun sox = run_shell("sox -n -r 48000 -c 2 -b 16 " + shell_quoted(wav) +
                                  " synth 0.8 sine 440 sine 1000 vol 0.5 && sox " + shell_quoted(wav) +
                                  " -t raw " + shell_quoted(raw));
    EXPECT_EQ(sox.status, 0) << sox.out;
    const ToolRun enc = run_shell("twolame --quiet -b 192 " + shell_quoted(wav) + " " + shell_quoted(mp2));
    EXPECT_EQ(enc.status, 0) << enc.out;
    const std::vector<uint8_t> pcm = read_bytes(raw), bytes = read_bytes(mp2);
    c.source.resize(pcm.size() / 2);
    std::memcpy(c.source.data(), pcm.data(), c.source.size() * 2);
    // Frames of 144 x bitrate / rate bytes, plus one when padded.
    for (size_t i = 0; i + 4 <= bytes.size();) {
        if (bytes[i] != 0xFF || (bytes[i + 1] & 0xF0) != 0xF0) break;
        const size_t length = 144 * 192000 / 48000 + ((bytes[i + 2] >> 1) & 1);
        c.frames.emplace_back(bytes.begin() + i, bytes.begin() + std::min(bytes.size(), i + length));
        i += length;
    }
    return c;
}

// The signal-to-noise ratio of the decoded sound against the source at the
// delay that fits best (the codec delays its output).
double best_snr(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    double best = -100;
    for (size_t delay = 0; delay < 2400; delay += 2) {
        double signal = 0, noise = 0;
        for (size_t i = 4800; i < source.size() - 4800 && i + delay < decoded.size(); ++i) {
            signal += double(source[i]) * source[i];
            noise += std::pow(double(source[i]) - decoded[i + delay], 2);
        }
        if (noise > 0) best = std::max(best, 10 * std::log10(signal / noise));
    }
    return best;
}

TEST(Mp2Sound, InMp4AndAviHasTheFramesLengthAndTheSourcesSound) {
    if (!have("twolame") || !have("sox")) GTEST_SKIP() << "twolame and sox are needed";
    ScratchDir dir;
    const Mp2Clip clip = mp2_clip(dir);
    ASSERT_GE(clip.frames.size(), 30u);
    const uint64_t frames = clip.frames.size() * uint64_t{1152};

    Mp4Sound s;
    std::memcpy(s.format, "mp4a", 5);
    s.rate = 48000, s.channels = 2, s.bits = 16, s.object_type = 0x6B, s.packet_frames = 1152;
    s.packets = clip.frames;
    write_mp4(dir.file("mp2.mp4"), stand_in_video(), &s);
    Sound r(QTSFileOpen(dir.file("mp2.mp4").c_str(), 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rate, 48000u);
    EXPECT_EQ(r->channels, 2u);
    EXPECT_EQ(r->bytes, frames * 4);
    const std::vector<int16_t> from_mp4 = read_all(r.get());
    EXPECT_EQ(from_mp4.size(), frames * 2);
    EXPECT_EQ(r->errors, 0u);
    const double mp4_snr = best_snr(clip.source, from_mp4);
    EXPECT_GT(mp4_snr, 30.0);

    // The same frames in AVI, one chunk after each video frame.
    AviVideoSpec video;
    video.rate = 48000, video.scale = 1152;
    video.frames.assign(clip.frames.size(), std::vector<uint8_t>(4 * 2 * 3, 9));
    AviSoundSpec sound;
    sound.channels = 2, sound.bits = 0, sound.rate = 48000, sound.format_tag = 0x50;
    sound.scale = 1152, sound.block_align = 1, sound.bytes_per_second = 24000;
    sound.chunks = clip.frames;
    write_avi(dir.file("mp2.avi"), video, &sound);
    auto avi = fw::avi::AviSound::open(dir.file("mp2.avi"), 0);
    ASSERT_TRUE(avi);
    EXPECT_EQ(avi->format().rate, 48000u);
    EXPECT_EQ(avi->sample_frames(), frames);
    std::vector<uint8_t> bytes(frames * 4 + 64);
    size_t n = 0;
    while (size_t k = avi->read(std::span(bytes).subspan(n, std::min<size_t>(5000, bytes.size() - n))))
        n += k;
    ASSERT_EQ(n, frames * 4);
    EXPECT_EQ(avi->errors(), 0u);
    std::vector<int16_t> from_avi(n / 2);
    std::memcpy(from_avi.data(), bytes.data(), n);
    EXPECT_EQ(from_avi, from_mp4);
    std::printf("MP2 at 192 kbit/s: %.1f dB against the source\n", mp4_snr);
}

}  // namespace
}  // namespace fwtest
