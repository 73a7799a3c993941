// Zembra sound tracks: uncompressed PCM, delta-coded chunks of every sample
// format (lossless exactly, lossy within the error limit) and transform-coded
// blocks (exactly what the transform decoder makes of them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/audio/encoder.h"
#include "kvt_audio.h"
#include "kvtutil/audio/delta_coding.h"
#include "tests/support/test_env.h"
#include "tests/zembra/zembra_test_util.h"

namespace fwtest {
namespace {

using fw::zembra::SoundChunk;

// Each movie has three frames, and every frame carries one chunk for each of the seven tracks; the
// pcm table and the transform reference decoding below are sized by this too.
constexpr uint32_t kFrames = 3;

// Makes a byte buffer of sample data: a sine whose step grows with seed % 3, plus noise of up to
// 0.198 from the generator. Wide output is little-endian int16 scaled by 30000; narrow output is
// unsigned 8-bit centred on 128. When tame is set, the amplitude drops from 0.95 to 0.55, which
// the lossy tracks use.
std::vector<uint8_t> tone(uint32_t bytes, bool wide, uint32_t seed, bool tame) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(bytes);
    // Wide samples step by two so that i always points at a low byte, so callers pass an even byte
    // count for wide tracks.
    for (uint32_t i = 0; i < bytes; i += wide ? 2 : 1) {
        const double s = std::sin(i * 0.013 * (1 + seed % 3)) * (tame ? 0.55 : 0.95) + (rng() % 100) * 0.002;
        if (wide) {
            const auto v = static_cast<int16_t>(s * 30000);
            out[i] = static_cast<uint8_t>(v);
            out[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        } else {
            out[i] = static_cast<uint8_t>(128 + s * 120);
        }
    }
    return out;
}

// word is the track descriptor, made of flag bits ORed with the sample rate. A non-zero quality
// selects lossy delta coding at that quality, and 0 keeps delta tracks lossless.
struct Track {
    uint32_t word;
    uint32_t quality;  // delta coding
};

// Transform-coded chunk data: the unpacked count, then whole blocks until at
// least that many bytes are covered.
std::vector<uint8_t> transform_chunk(fw::OrvoAudioEncoder* enc, const std::vector<uint8_t>& pcm) {
    // The first four bytes hold the unpacked byte count, least significant byte first.
    std::vector<uint8_t> data(4);
    const auto u = static_cast<uint32_t>(pcm.size());
    for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(u >> (8 * i));
    uint32_t covered = 0, fed = 0;
    // Each pass fills the encoder's whole input area, with zero padding once the pcm runs out, and
    // appends one coded block. The loop ends as soon as the decoded count reaches u, so the last
    // block can stand for more bytes than the pcm has.
    while (covered < u) {
        void* area = nullptr;
        uint32_t room = 0;
        fw::OrvoAudioEncoderInputArea(enc, &area, &room);
        // Clamping fed to u keeps the subtraction from wrapping, so n becomes 0 once all the pcm
        // has been fed.
        const uint32_t n = std::min<uint32_t>(room, u - std::min(u, fed));
        std::memset(area, 0, room);
        std::memcpy(area, pcm.data() + fed, n);
        fed += n;
        const void* coded = nullptr;
        uint32_t coded_bytes = 0, decoded = 0;
        // decoded is the number of output bytes this block stands for; it drives the covered
        // count, not coded_bytes.
        fw::OrvoAudioEncodeBlock(enc, 4, room, &coded, &coded_bytes, &decoded);
        const auto* c = static_cast<const uint8_t*>(coded);
        data.insert(data.end(), c, c + coded_bytes);
        covered += decoded;
    }
    return data;
}

// Writes seven tracks, one per coding, over three frames, then reads each track back frame by
// frame and checks it against the right reference.
TEST(ZembraSound, EveryCodingOfEveryTrack) {
    const uint32_t has = ZEMB_TRACK_HAS_DATA, comp = ZEMB_TRACK_COMPRESSED | ZEMB_TRACK_HAS_DATA;
    const std::array<Track, 7> tracks = {{
        {has | 11025, 0},                                                       // 8-bit mono PCM
        {comp | ZEMB_TRACK_16BIT | ZEMB_TRACK_STEREO | 22050, 0},               // lossless 16-bit stereo
        {comp | 8000, 0},                                                       // lossless 8-bit mono
        {comp | ZEMB_TRACK_STEREO | 11025, 50},                                 // lossy 8-bit stereo
        {comp | ZEMB_TRACK_16BIT | 22050, 35},                                  // lossy 16-bit mono
        {comp | ZEMB_TRACK_16BIT | ZEMB_TRACK_DCT | 22050, 0},                  // transform, DCT
        {comp | ZEMB_TRACK_16BIT | ZEMB_TRACK_STEREO | 0x08000000 | 44100, 0},  // transform, RDFT
    }};
    ScratchDir dir;
    MovieSpec spec;
    spec.width = 8;
    spec.coded_height = 4;
    std::vector<FrameSpec> frames(kFrames);
    std::array<std::array<std::vector<uint8_t>, kFrames>, 7> pcm;
    // There is one encoder per transform track, opened with that track's rate and channel count.
    // The decoders below are opened with the same three arguments. Both stay open across frames,
    // so each frame's blocks carry on one stream.
    std::array<fw::OrvoAudioEncoder*, 2> encoders = {fw::OrvoAudioEncoderOpen(22050, 1, 1),
                                                     fw::OrvoAudioEncoderOpen(44100, 2, 0)};
    for (uint32_t t = 0; t < 7; ++t) spec.tracks[t] = tracks[t].word;
    for (uint32_t k = 0; k < kFrames; ++k) {
        const std::vector<uint8_t> pixels(32, 1);
        const std::vector<BlockRun> runs = {{3, 2, FullMode::kNormal, std::nullopt}};
        // Every frame gets the same plain 8x4 picture: two blocks in a single solid run of count
        // 2.
        fw::zembra::code_picture(pixels, 8, 4, false, runs, frames[k].picture);
        for (uint32_t t = 0; t < 7; ++t) {
            const bool wide = tracks[t].word & ZEMB_TRACK_16BIT;
            // Bytes per sample frame: 1 for 8-bit mono, 2 for 16-bit mono or 8-bit stereo, 4 for
            // 16-bit stereo.
            const uint32_t frame_bytes = (wide ? 2 : 1) * (tracks[t].word & ZEMB_TRACK_STEREO ? 2 : 1);
            // The length differs for each frame and track; for example, track 1 in frame 2 is 4 *
            // (700 + 194 + 31) = 3700 bytes. The seed 10t + k gives each chunk its own signal, and
            // lossy tracks get the tame one.
            pcm[t][k] = tone(frame_bytes * (700 + 97 * k + 31 * t), wide, 10 * t + k, tracks[t].quality != 0);
            SoundChunk chunk;
            chunk.quality = tracks[t].quality;
            // Track 0 stores raw bytes and transform tracks store chunks that are already coded.
            // The delta tracks pass pcm, which the writer codes at chunk.quality.
            if (t == 0) {
                chunk.data = pcm[t][k];
            } else if (t >= 5) {
                chunk.data = transform_chunk(encoders[t - 5], pcm[t][k]);
            } else {
                chunk.pcm = pcm[t][k];
            }
            frames[k].sound[t] = chunk;
        }
    }
    // The encoders are closed only after every frame's chunks have been made.
    for (auto* e : encoders) fw::OrvoAudioEncoderClose(e);
    const std::string path = dir.file("sound.zmb");
    ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));

    // What the transform decoder makes of the same blocks, frame after frame.
    std::array<std::vector<std::vector<uint8_t>>, 2> transformed;
    // Builds the reference output for tracks 5 and 6 by decoding the same blocks here. One decoder
    // per track is kept across frames, in the same way as the encoding.
    for (uint32_t i = 0; i < 2; ++i) {
        OrvoAudioDecoder* d = OrvoAudioDecoderOpen(i ? 44100 : 22050, i ? 2 : 1, i ? 0 : 1);
        for (uint32_t k = 0; k < kFrames; ++k) {
            const auto& data = frames[k].sound[5 + i]->data;
            // Skips the four-byte unpacked count.
            const uint8_t* at = data.data() + 4;
            std::vector<uint8_t> out;
            // Decodes whole blocks until the pcm length is covered, mirroring transform_chunk, so
            // the reference may be longer than the pcm.
            while (out.size() < pcm[5 + i][k].size()) {
                const int16_t* samples = nullptr;
                uint32_t bytes = 0;
                const void* next = nullptr;
                ASSERT_EQ(OrvoAudioDecodeBlock(d, &samples, &bytes, at,
                                               static_cast<uint32_t>(data.data() + data.size() - at), &next),
                          1);
                const auto* s = reinterpret_cast<const uint8_t*>(samples);
                out.insert(out.end(), s, s + bytes);
                at = static_cast<const uint8_t*>(next);
            }
            transformed[i].push_back(out);
        }
        OrvoAudioDecoderClose(d);
    }

    MoviePtr movie = open_movie(path);
    ASSERT_TRUE(movie);
    for (uint32_t k = 0; k < kFrames; ++k) {
        for (uint32_t t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "frame " << k << " track " << t);
            // Track t is bit 13 + t, and for t < 6 the next track's bit is also set. The result is
            // still expected to be track t's, for example 0x2000 | 0x4000 reads track 0, so the
            // lowest set bit picks the track. Track 6 gets only bit 19.
            const uint32_t mask = 1u << (13 + t) | (t < 6 ? 1u << (14 + t) : 0);  // the lowest bit counts
            const uint32_t size = ZembTrackSoundSize(movie.get(), mask);
            // The 16 bytes of 0xCD past size catch any write beyond the size that
            // ZembTrackSoundSize announced.
            std::vector<uint8_t> out(size + 16, 0xCD);
            const uint32_t got = ZembTrackSound(movie.get(), out.data(), mask);
            ASSERT_LE(got, size);
            EXPECT_EQ(out[size], 0xCD) << "nothing written past the announced size";
            out.resize(got);
            const auto& in = pcm[t][k];
            // Transform tracks are lossy, so they are compared with the reference decode rather
            // than with the pcm.
            if (t >= 5) {
                EXPECT_EQ(out, transformed[t - 5][k]);
                continue;
            }
            ASSERT_EQ(out.size(), in.size());
            if (tracks[t].quality == 0) {
                EXPECT_EQ(out, in);
                continue;
            }
            const bool wide = tracks[t].word & ZEMB_TRACK_16BIT;
            // For lossy delta tracks, each sample must be within the error limit that delta_params
            // gives for this quality and width. 16-bit samples are compared as signed
            // little-endian values.
            const uint32_t limit = fw::delta_params(tracks[t].quality, wide).error_limit;
            for (size_t i = 0; i < in.size(); i += wide ? 2 : 1) {
                const int a = wide ? static_cast<int16_t>(in[i] | in[i + 1] << 8) : in[i];
                const int b = wide ? static_cast<int16_t>(out[i] | out[i + 1] << 8) : out[i];
                ASSERT_LE(static_cast<uint32_t>(std::abs(a - b)), limit) << i;
            }
        }
        // A mask of 0, a null buffer, or bit 20, which lies above the seven track bits 13 to 19,
        // all return 0.
        EXPECT_EQ(ZembTrackSound(movie.get(), nullptr, 0), 0u);
        uint8_t dummy[4];
        EXPECT_EQ(ZembTrackSound(movie.get(), dummy, 0), 0u);
        EXPECT_EQ(ZembTrackSound(movie.get(), dummy, 1u << 20), 0u);
        // Moves to the next frame, so the next round of queries reads frame k + 1.
        ZembAdvance(movie.get());
    }
}

// Compressed chunks that carry no samples.
TEST(ZembraSound, EmptyChunks) {
    // data is the compressed chunk body, starting with the claimed byte count. returned is what
    // ZembTrackSound gives, and room is what the size query gives.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;  // after the chunk length
        uint32_t returned;
        uint32_t room;  // ZembTrackSoundSize: the count the chunk claims
    };
    // A count of 0 returns 0. A count of 0xFFFFFFFF is returned unchanged while the size query
    // gives 0. A count of 8 with a first bit of 0, or with no bits at all, returns 0 while the
    // size stays 8. A count cut to two bytes gives 0 for both queries.
    const std::vector<Case> cases = {
        {"count 0", {0, 0, 0, 0, 0xFF}, 0, 0},
        {"count 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, 0},
        {"first bit 0", {8, 0, 0, 0, 0x00}, 0, 8},
        {"no bits at all", {8, 0, 0, 0}, 0, 8},
        {"count only partly", {8, 0}, 0, 0},
    };
    ScratchDir dir;
    MovieSpec spec;
    spec.width = 4;
    spec.coded_height = 4;
    // Only track 0 is present, as 8000 Hz compressed 8-bit mono, so the mask 0x2000 selects it.
    spec.tracks[0] = ZEMB_TRACK_COMPRESSED | ZEMB_TRACK_HAS_DATA | 8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FrameSpec> frames(1);
        fw::zembra::code_picture(std::vector<uint8_t>(16, 3), 4, 4, false,
                                 std::vector<BlockRun>{{3, 1, FullMode::kNormal, std::nullopt}},
                                 frames[0].picture);
        SoundChunk chunk;
        chunk.data = c.data;
        frames[0].sound[0] = chunk;
        // Every case writes to the same path; the previous case's movie was closed when its
        // MoviePtr went out of scope at the end of the loop body.
        const std::string path = dir.file("empty.zmb");
        ASSERT_TRUE(fw::zembra::write_zembra(path.c_str(), spec, frames));
        MoviePtr movie = open_movie(path);
        ASSERT_TRUE(movie);
        // The buffer starts zeroed, so out[0] still being 0 shows that nothing was written,
        // whatever count was returned.
        uint8_t out[8] = {};
        EXPECT_EQ(ZembTrackSound(movie.get(), out, 0x2000), c.returned);
        EXPECT_EQ(ZembTrackSoundSize(movie.get(), 0x2000), c.room);
        EXPECT_EQ(out[0], 0);
    }
}

}  // namespace
}  // namespace fwtest
