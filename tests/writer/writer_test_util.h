// Plane writer test support: random planes with random valid decisions of
// every block type, running the writer, and decoding what it wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/plane/fdct.h"
#include "common/plane/plane_decode.h"
#include "common/plane/quant_tables.h"
#include "common/plane/quantise.h"
#include "orvomake/writer/plane_writer.h"

namespace fwtest {

// One plane to write: source, reference, decisions, and the buffers the writer
// fills. Planes are stored with a pitch wider than the plane so that rows are
// not contiguous.
struct WriterCase {
    int w = 0, h = 0;
    ptrdiff_t pitch = 0;
    std::vector<uint8_t> source, reference, recon, out;
    std::vector<fw::BlockDecision> decisions;

    WriterCase(int width, int height, int extra_pitch = 8)
        : w(width),
          h(height),
          pitch(width + extra_pitch),
          source(static_cast<size_t>(pitch) * height, 0),
          reference(source.size(), 0),
          recon(source.size(), 0xEE),
          out(static_cast<size_t>(width) * height * 11 / 10 + 64),
          decisions(static_cast<size_t>(width / 8) * (height / 8)) {}

    int bw() const { return w / 8; }
    int bh() const { return h / 8; }
    fw::BlockDecision& at(int bx, int by) { return decisions[static_cast<size_t>(by) * bw() + bx]; }
    uint8_t& src(int x, int y) { return source[static_cast<size_t>(y) * pitch + x]; }
    uint8_t& ref(int x, int y) { return reference[static_cast<size_t>(y) * pitch + x]; }

    fw::PlaneWriteJob job() {
        fw::PlaneWriteJob j;
        j.source = fw::PlaneView{source.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), pitch};
        j.reference =
            fw::PlaneView{reference.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), pitch};
        j.decisions = decisions;
        j.recon = recon.data();
        j.recon_stride = pitch;
        j.out = out;
        return j;
    }

    // A plane of this case without the pitch padding.
    std::vector<uint8_t> plane_of(const std::vector<uint8_t>& samples) const {
        std::vector<uint8_t> p(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            std::copy_n(samples.begin() + y * pitch, w, p.begin() + static_cast<ptrdiff_t>(y) * w);
        return p;
    }
    std::vector<uint8_t> recon_plane() const { return plane_of(recon); }
};

struct DecodedPlane {
    fw::PlaneDecodeResult res;
    std::vector<uint8_t> picture;  // w x h, pitch w
};

// Decodes the first `bytes` of c.out against c.reference.
inline DecodedPlane decode_written(const WriterCase& c, uint32_t bytes) {
    const std::vector<uint8_t> ref = c.plane_of(c.reference);
    fw::PlaneScratch scratch(c.w);
    DecodedPlane d;
    d.picture.assign(static_cast<size_t>(c.w) * c.h, 0x55);
    fw::PlaneDecodeArgs a;
    a.width = c.w;
    a.height = c.h;
    a.pitch = c.w;
    a.dst = d.picture.data();
    a.ref = ref.data();
    d.res = fw::plane_decode(std::span<const uint8_t>(c.out.data(), bytes), a, scratch);
    return d;
}

inline void random_samples(std::vector<uint8_t>& v, std::mt19937& rng) {
    for (uint8_t& s : v) s = static_cast<uint8_t>(rng());
}

// A source that is partly noise, partly smooth, partly the reference moved,
// so that every block type meets both easy and hard content.
inline void textured_source(WriterCase& c, std::mt19937& rng) {
    random_samples(c.reference, rng);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            const int region = ((x / 8) + 3 * (y / 8)) % 4;
            uint8_t v;
            switch (region) {
                case 0:
                    v = static_cast<uint8_t>(rng());
                    break;  // noise
                case 1:
                    v = static_cast<uint8_t>((x * 3 + y * 5) & 255);
                    break;  // ramps
                case 2:
                    v = static_cast<uint8_t>(((x ^ y) & 4) ? 250 : 3);
                    break;  // hard edges
                default:
                    v = c.ref(std::min(x + 3, c.w - 1), y) + static_cast<uint8_t>(rng() % 5);
                    break;
            }
            c.src(x, y) = v;
        }
    }
}

inline int random_offset(std::mt19937& rng, int pos, int limit) {
    // Often the extreme offsets the plane allows, to reach its edges.
    const int lo = std::max(-15, -pos), hi = std::min(15, limit - 8 - pos);
    switch (rng() % 4) {
        case 0:
            return lo;
        case 1:
            return hi;
        default:
            return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    }
}

// Smallest quantiser from q on whose inter DC a chunk can start with (the
// first inter DC of a chunk is sent as a 10-bit magnitude).
inline int inter_quantiser_for(const WriterCase& c, int bx, int by, const fw::BlockDecision& d, int q) {
    const fw::QuantTables& t = fw::quant_tables();
    int32_t F[64];
    int16_t coef[64];
    const uint8_t* src = c.source.data() + static_cast<ptrdiff_t>(8 * by) * c.pitch + 8 * bx;
    const uint8_t* ref =
        c.reference.data() + static_cast<ptrdiff_t>(8 * by + d.motion_y) * c.pitch + 8 * bx + d.motion_x;
    fw::fdct_inter(src, c.pitch, ref, c.pitch, F);
    for (; q < 15; ++q) {
        fw::quantise(F, t.inter_recip[q], coef);
        if (std::abs(static_cast<int>(coef[0])) <= 1023) break;
    }
    return q;
}

inline uint16_t random_param(std::mt19937& rng, uint8_t type) {
    switch (type) {
        case fw::kBlockRun: {
            const uint32_t tol = rng() % 3 == 0 ? 0 : (rng() % 2 ? rng() % 16 : rng() % 256);
            return static_cast<uint16_t>((rng() % 16) << 8 | tol);
        }
        case fw::kBlockResidue:
            return static_cast<uint16_t>(rng() % 2 ? rng() % 128 : rng() % 12);
        case fw::kBlockIntra:
        case fw::kBlockInter:
            return static_cast<uint16_t>(rng() % 16);
        case fw::kBlockFill:
            return static_cast<uint16_t>(rng() % 256);
        case fw::kBlockPattern:
            return static_cast<uint16_t>(rng());
        default:
            return 0;
    }
}

// Which types random decisions may use, by weight (index = block type).
struct DecisionMix {
    int weight[10] = {2, 2, 2, 3, 2, 3, 2, 3, 2, 1};
};

// Random valid decisions for every block of c; key frames use no reference
// types.
inline void random_decisions(WriterCase& c, std::mt19937& rng, bool key_frame, const DecisionMix& mix = {}) {
    std::vector<uint8_t> pool;
    for (int t = 0; t < 10; ++t) {
        const bool needs_ref =
            t == fw::kBlockSkip || t == fw::kBlockMotion || t == fw::kBlockInter || t == fw::kBlockResidue;
        if (key_frame && needs_ref) continue;
        for (int i = 0; i < mix.weight[t]; ++i) pool.push_back(static_cast<uint8_t>(t));
    }
    std::vector<bool> taken(c.decisions.size(), false);
    for (int by = 0; by < c.bh(); ++by) {
        for (int bx = 0; bx < c.bw(); ++bx) {
            if (taken[static_cast<size_t>(by) * c.bw() + bx]) continue;
            uint8_t t = pool[rng() % pool.size()];
            fw::BlockDecision& d = c.at(bx, by);
            if (t == fw::kBlockScaled) {
                const bool fits = (by & 1) == 0 && bx + 1 < c.bw() && by + 1 < c.bh() &&
                                  !taken[static_cast<size_t>(by) * c.bw() + bx + 1];
                if (!fits) t = fw::kBlockRaw;
            }
            if (t == fw::kBlockScaled) {
                static const uint8_t subs[] = {fw::kBlockRun, fw::kBlockIntra, fw::kBlockFill,
                                               fw::kBlockPattern, fw::kBlockRaw};
                const uint8_t sub = subs[rng() % 5];
                d = fw::BlockDecision{fw::kBlockScaled, random_param(rng, sub), 0, 0};
                c.at(bx + 1, by) = fw::BlockDecision{sub, 0, 0, 0};
                c.at(bx, by + 1) = fw::BlockDecision{fw::kBlockScaled, 0, 0, 0};
                c.at(bx + 1, by + 1) = fw::BlockDecision{fw::kBlockScaled, 0, 0, 0};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        taken[static_cast<size_t>(by + dy) * c.bw() + bx + dx] = true;
                continue;
            }
            d = fw::BlockDecision{t, random_param(rng, t), 0, 0};
            if (t == fw::kBlockMotion || t == fw::kBlockInter || t == fw::kBlockResidue) {
                d.motion_x = static_cast<int8_t>(random_offset(rng, 8 * bx, c.w));
                d.motion_y = static_cast<int8_t>(random_offset(rng, 8 * by, c.h));
            }
            if (t == fw::kBlockInter)
                d.param = static_cast<uint16_t>(inter_quantiser_for(c, bx, by, d, d.param));
            taken[static_cast<size_t>(by) * c.bw() + bx] = true;
        }
    }
}

}  // namespace fwtest
