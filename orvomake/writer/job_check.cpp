// Validation of plane write jobs.
#include "orvomake/writer/job_check.h"

#include <functional>

namespace fw {

namespace {

// The stride must be at least the width so each row fits before the next one starts.
bool plane_ok(const PlaneView& p, uint32_t width, uint32_t height) {
    return p.data != nullptr && p.width == width && p.height == height &&
           p.stride >= static_cast<ptrdiff_t>(width);
}

bool motion_ok(const BlockDecision& d, uint32_t bx, uint32_t by, uint32_t width, uint32_t height) {
    // The offset range is checked first. Then the moved 8 x 8 block must lie wholly inside the
    // plane.
    if (d.motion_x < -kMotionRange || d.motion_x > kMotionRange || d.motion_y < -kMotionRange ||
        d.motion_y > kMotionRange)
        return false;
    const int64_t x = 8 * static_cast<int64_t>(bx) + d.motion_x;
    const int64_t y = 8 * static_cast<int64_t>(by) + d.motion_y;
    // Example: with width 320, block bx = 39 starts at x = 312, so motion_x may be at most 0 and
    // may not be below -312.
    return x >= 0 && y >= 0 && x + 8 <= width && y + 8 <= height;
}

// The parameter range of a type that codes an 8 x 8 block by content (also
// the sub-types of scaled areas).
bool content_param_ok(uint32_t type, uint32_t param) {
    // A type with no case here, including SCALED itself, is rejected as a content type.
    switch (type) {
        case kBlockRun:
            return param <= 0x0FFF;  // pattern in bits 8..11, tolerance below
        case kBlockIntra:
            return param < 16;
        case kBlockFill:
            return param <= 255;
        case kBlockPattern:
        case kBlockRaw:
            return true;
        default:
            return false;
    }
}

// SKIP also reads the reference, so a plane of only skipped blocks still needs one.
bool uses_reference(uint8_t type) {
    return type == kBlockSkip || type == kBlockMotion || type == kBlockResidue || type == kBlockInter;
}

// Compares the byte ranges from each plane's first byte to the end of its last row. Two planes
// whose rows interleave without sharing bytes still count as overlapping. std::less gives a total
// order even for pointers into unrelated buffers.
bool overlaps(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b, ptrdiff_t b_stride, uint32_t width,
              uint32_t height) {
    const uint8_t* a_end = a + (height - 1) * a_stride + width;
    const uint8_t* b_end = b + (height - 1) * b_stride + width;
    return std::less<const uint8_t*>()(a, b_end) && std::less<const uint8_t*>()(b, a_end);
}

// Walks the decisions in block order; `needs_reference` is set when a block
// copies from the reference plane.
bool decisions_ok(const PlaneWriteJob& job, bool& needs_reference) {
    // The caller has checked that `decisions` holds at least bw * bh records, so every index below
    // is in range.
    const uint32_t width = job.source.width, height = job.source.height;
    const uint32_t bw = width / 8, bh = height / 8;
    const BlockDecision* d = job.decisions.data();
    needs_reference = false;
    for (uint32_t by = 0; by < bh; ++by) {
        const bool odd = (by & 1) != 0;
        for (uint32_t bx = 0; bx < bw;) {
            const BlockDecision& cur = d[by * bw + bx];
            if (odd) {
                // Lower half of an area: both records SCALED below a SCALED
                // top-left record (a top-right record holds a sub-type, never
                // SCALED, so the area starts exactly here).
                const BlockDecision& above = d[(by - 1) * bw + bx];
                if (cur.type == kBlockScaled) {
                    if (above.type != kBlockScaled || bx + 1 >= bw ||
                        d[by * bw + bx + 1].type != kBlockScaled)
                        return false;
                    bx += 2;
                    continue;
                }
            }
            // On an even row, SCALED starts an area. Its parameter is checked against the sub-type
            // in the top-right record, and by + 1 < bh ensures the lower half exists.
            if (cur.type == kBlockScaled) {
                if (odd || bx + 1 >= bw || by + 1 >= bh) return false;  // areas start on even rows
                const uint8_t sub = d[by * bw + bx + 1].type;
                if (!is_scaled_sub_type(sub) || !content_param_ok(sub, cur.param)) return false;
                if (d[(by + 1) * bw + bx].type != kBlockScaled ||
                    d[(by + 1) * bw + bx + 1].type != kBlockScaled)
                    return false;
                // Skipping two records means the top-right record, which holds a sub-type, is
                // never checked as a block type of its own.
                bx += 2;
                continue;
            }
            switch (cur.type) {
                case kBlockSkip:
                    break;
                case kBlockMotion:
                case kBlockInter:
                case kBlockResidue:
                    // INTER parameters must be below 16 and RESIDUE parameters at most 127, on top
                    // of the motion check.
                    if (!motion_ok(cur, bx, by, width, height)) return false;
                    if (cur.type == kBlockInter && cur.param >= 16) return false;
                    if (cur.type == kBlockResidue && cur.param > 127) return false;
                    break;
                default:
                    if (cur.type >= kBlockTypeCount || !content_param_ok(cur.type, cur.param)) return false;
                    break;
            }
            // Scaled areas leave the loop through continue before this line, so only single blocks
            // can set needs_reference.
            needs_reference |= uses_reference(cur.type);
            ++bx;
        }
    }
    return true;
}

}  // namespace

// The size checks come first because plane_ok and decisions_ok rely on width and height. The
// decision count is checked before decisions_ok indexes the decisions; extra decisions are
// ignored.
bool check_plane_job(const PlaneWriteJob& job) {
    const uint32_t width = job.source.width, height = job.source.height;
    if (width == 0 || height == 0 || width % 8 || height % 8 || width > kMaxWriterPlaneSide ||
        height > kMaxWriterPlaneSide)
        return false;
    if (!plane_ok(job.source, width, height)) return false;
    if (!job.recon || job.recon_stride < static_cast<ptrdiff_t>(width)) return false;
    if (job.decisions.size() < static_cast<size_t>(width / 8) * (height / 8)) return false;
    bool needs_reference = false;
    if (!decisions_ok(job, needs_reference)) return false;
    // The reference is examined only when some block reads it; otherwise it may be empty.
    if (needs_reference) {
        if (!plane_ok(job.reference, width, height)) return false;
        // Blocks copy from the reference after earlier blocks were rebuilt.
        if (overlaps(job.recon, job.recon_stride, job.reference.data, job.reference.stride, width, height))
            return false;
    }
    return true;
}

}  // namespace fw
