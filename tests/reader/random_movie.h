// Random Orvo movies for tests: every plane of every frame built from random
// blocks, decoded on its own as the expected picture, and laid out in packets
// as the given revision stores them (sound chunks, alpha, luma, chroma).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/plane/plane_decode.h"
#include "tests/plane/plane_builder.h"
#include "tests/plane/random_plane.h"
#include "tests/support/orvo_file_builder.h"

namespace fwtest {

// Plane indices in the order the packet stores them after the sound chunks. They index both
// Frame::planes and the per-plane bitstreams.
enum PlaneIndex { kAlpha, kLuma, kCr, kCb, kPlaneCount };

// One frame per entry of key. alpha_stored puts an alpha plane in the file, alpha_wanted lets its
// decode mark the change mask, and gray drops both chroma planes.
struct MovieSpec {
    const char* name;
    char revision;
    uint32_t width, height;
    bool alpha_stored, alpha_wanted, gray;
    uint32_t tracks;
    std::vector<bool> key;
    uint32_t rate = 25;
};

struct Plane {
    int w = 0, h = 0;
    std::vector<uint8_t> samples;  // coded area, pitch w
};

struct Frame {
    Plane planes[kPlaneCount];
    std::vector<uint8_t> mask;  // change mask expected after this frame
};

struct Movie {
    fwtest::OrvoFileSpec file;
    std::vector<Frame> frames;
    // One mask byte per 8 coded chroma columns, and one mask row per 8 coded chroma rows.
    uint32_t mask_pitch = 0, mask_rows = 0;
};

// Rounds up to a multiple of 8, so 13 becomes 16 and 16 stays 16.
inline uint32_t coded(uint32_t n) { return (n + 7) & ~7u; }

// Builds random planes for every frame, decodes each on its own as the
// reference result, and lays the packets out as the revision stores them.
inline Movie make_movie(const MovieSpec& m, uint32_t seed) {
    Movie movie;
    auto& f = movie.file;
    f.revision = m.revision;
    f.width = m.width;
    f.height = m.height;
    f.rate_num = m.rate;
    f.video_flags = (m.alpha_stored ? 0x100000u : 0u) | (m.gray ? 0x20000u : 0u);
    f.key = m.key;
    for (uint32_t t = 0; t < m.tracks; ++t) {
        f.track_format.push_back(22050 | 0x10000000u);
        f.track_max.push_back(100);
    }
    // Only revision 'i' is unfolded. Folded revisions store luma without a length field and are
    // not compared with the builder's expected samples.
    const bool folded = m.revision != 'i';
    const int lw = static_cast<int>(coded(m.width)), lh = static_cast<int>(coded(m.height));
    // Chroma is half the picture, rounded up, then coded: a width of 13 gives 7, which becomes 8.
    const int cw = static_cast<int>(coded((m.width + 1) / 2)),
              ch = static_cast<int>(coded((m.height + 1) / 2));
    movie.mask_pitch = static_cast<uint32_t>(cw) / 8;
    movie.mask_rows = static_cast<uint32_t>(ch) / 8;
    std::mt19937 rng(seed);
    // Sized to the luma width, the widest plane, and reused by every decode.
    fw::PlaneScratch scratch(lw);
    for (size_t k = 0; k < m.key.size(); ++k) {
        const bool key = m.key[k];
        Frame frame;
        frame.mask.assign(movie.mask_pitch * movie.mask_rows, 0);
        std::vector<uint8_t> bits[kPlaneCount];
        for (int p = 0; p < kPlaneCount; ++p) {
            if (p == kAlpha && !m.alpha_stored) continue;
            if ((p == kCr || p == kCb) && m.gray) continue;
            Plane& out = frame.planes[p];
            out.w = p == kCr || p == kCb ? cw : lw;
            out.h = p == kCr || p == kCb ? ch : lh;
            // The same plane of the previous frame, or null for the first frame. Key frames build
            // without it, and reference blocks are allowed only when one exists.
            const uint8_t* ref = k ? movie.frames[k - 1].planes[p].samples.data() : nullptr;
            fwtest::PlaneBuilder b(out.w, out.h, key ? nullptr : ref);
            if (rng() & 1) fwtest::random_trees(b, rng);
            fwtest::BlockMix mix;
            mix.reference = !key && ref;
            fwtest::random_blocks(b, out.w, out.h, rng, mix);
            bits[p] = b.finish();
            out.samples.assign(static_cast<size_t>(out.w) * out.h, 0);
            fw::PlaneDecodeArgs a;
            a.width = out.w;
            a.height = out.h;
            a.pitch = out.w;
            a.dst = out.samples.data();
            a.ref = ref;
            a.kind = p == kCr || p == kCb ? fw::PlaneKind::chroma : fw::PlaneKind::luma;
            a.folded_colors = folded;
            // All planes of a frame mark one shared mask. Alpha marks it only when alpha_wanted is
            // set.
            if (p != kAlpha || m.alpha_wanted) {
                a.change_mask = frame.mask.data();
                a.mask_pitch = movie.mask_pitch;
            }
            const fw::PlaneDecodeResult res = fw::plane_decode(bits[p], a, scratch);
            EXPECT_EQ(res.status, fw::PlaneStatus::ok);
            // The decode must consume the whole bitstream, so packet lengths match exactly.
            EXPECT_EQ(res.bytes_used, bits[p].size());
            if (!folded) {
                EXPECT_EQ(out.samples, b.expected());
            }
        }
        std::vector<uint8_t> packet;
        auto append = [&packet](const std::vector<uint8_t>& v) {
            const size_t at = packet.size();
            packet.resize(at + v.size());
            if (!v.empty()) std::memcpy(packet.data() + at, v.data(), v.size());
        };
        // Sound chunks alternate by frame and track parity. An odd sum writes a lone zero word. An
        // even sum writes a length of 8, a zero decoded count and four filler bytes.
        for (uint32_t t = 0; t < m.tracks; ++t) {
            if ((k + t) % 2) {
                fwtest::push_u32(packet, 0);
            } else {
                fwtest::push_u32(packet, 8);
                fwtest::push_u32(packet, 0);
                fwtest::push_u32(packet, 0xDEADBEEF);
            }
        }
        // Length fields count their own four bytes as well as the plane's bytes.
        if (m.alpha_stored) {
            fwtest::push_u32(packet, static_cast<uint32_t>(bits[kAlpha].size() + 4));
            append(bits[kAlpha]);
        }
        // Chroma has no length fields. For gray movies its bitstreams are empty, so nothing is
        // appended.
        if (!folded) fwtest::push_u32(packet, static_cast<uint32_t>(bits[kLuma].size() + 4));
        append(bits[kLuma]);
        append(bits[kCr]);
        append(bits[kCb]);
        f.packets.push_back(packet);
        movie.frames.push_back(std::move(frame));
    }
    return movie;
}

}  // namespace fwtest
