// The plane writer: turns the decided coding of every 8 x 8 block of a plane
// into the plane bitstream, the reconstruction a decoder will compute from it
// (the next frame's reference) and the statistics the plane rate model learns
// from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "orvomake/analysis/analysis_types.h"

namespace fw {

// The coding decided for one 8 x 8 block. For a scaled 16 x 16 area the
// top-left block has type SCALED and the sub-type's parameter, the top-right
// block holds the sub-type in `type`, and both bottom blocks have type SCALED.
// Motion offsets (-15..15) come from the motion search and are used by
// MOTION, INTER and RESIDUE.
struct BlockDecision {
    uint8_t type = kBlockSkip;
    uint16_t param = 0;
    int8_t motion_x = 0;
    int8_t motion_y = 0;
};

// Coding statistics of one plane, one entry per kind of coded value (indexed
// like the plane rate model: block types, sub-block types, colors, patterns,
// motion offsets, intra DC, inter DC, runs). `present` is false for a kind
// that holds too few values in this plane to report.
struct PlaneWriteStat {
    bool present = false;
    uint32_t bits = 0;
    uint32_t values = 0;
};
inline constexpr int kStatKinds = 8;

struct PlaneWriteJob {
    PlaneView source;                          // the plane being coded
    PlaneView reference;                       // previous reconstruction (same size)
    std::span<const BlockDecision> decisions;  // (width / 8) x (height / 8), row by row
    uint8_t* recon = nullptr;                  // receives the reconstruction
    ptrdiff_t recon_stride = 0;
    std::span<uint8_t> out;  // receives the bitstream
};

enum class PlaneWriteStatus {
    kOk,
    kInvalidJob,      // sizes, spans or decisions that cannot describe a plane
    kOutputTooSmall,  // the bitstream did not fit in `out`
};

struct PlaneWriteResult {
    PlaneWriteStatus status = PlaneWriteStatus::kInvalidJob;
    uint32_t bytes = 0;  // bitstream length, a multiple of 4
    PlaneWriteStat stats[kStatKinds];
};

// Writes one plane. Keeps its scratch between calls, so one writer per thread.
class PlaneWriter {
public:
    PlaneWriter();
    ~PlaneWriter();
    PlaneWriter(const PlaneWriter&) = delete;
    PlaneWriter& operator=(const PlaneWriter&) = delete;

    PlaneWriteResult write(const PlaneWriteJob& job);

private:
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
};

}  // namespace fw
