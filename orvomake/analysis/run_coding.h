// RUN blocks: the choice of the visiting pattern, the greedy grouping of the
// samples under a tolerance with each group replaced by its median, and the
// cutting of the result into fill and literal runs. The analysis uses them to
// estimate RUN candidates and the plane writer to code the chosen one, so both
// see the same samples.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/analysis/run_kernels.h"

namespace fw {

// The run pattern whose path over `block` (64 samples, row by row) has the
// smallest sum of |step| plus number of non-zero steps (ties: lower pattern).
uint32_t run_choose_pattern(const uint8_t block[64]);

// Reads `block` in the order of run pattern p into `seq`.
void run_gather(const uint8_t block[64], uint32_t p, uint8_t seq[64]);
// Writes `seq` (pattern order) back to block positions.
void run_scatter(const uint8_t seq[64], uint32_t p, uint8_t block[64]);

// Groups `seq` greedily: a group grows while it holds fewer than 16 samples
// and its spread (largest - smallest) stays within `tolerance`; each group's
// samples are replaced by the group's median (for an even count the mean of the
// two middle values, rounded down). Returns the smallest spread that exceeded
// the tolerance while grouping, or 256 when none did.
uint32_t run_group_medians(const uint8_t seq[64], uint32_t tolerance, uint8_t out[64]);

// run_group_medians for a series of tolerances over one sequence. The group
// found at each start is remembered with the tolerance it was found under and
// the spread that stopped it, and stays valid for any tolerance from that one
// up to below that spread. A step with a larger tolerance than the one before
// only regroups from each group that grows up to where the new groups meet a
// start of the old ones again.
class RunGrouper {
public:
    // Errors are the SAD against the sequence itself.
    explicit RunGrouper(const uint8_t seq[64]);
    // Errors are the SAD of the grouped block, read back in run pattern
    // `pattern` and enlarged two times in each direction, against `area256`
    // (16 x 16 samples, row by row).
    RunGrouper(const uint8_t seq[64], const uint8_t area256[256], uint32_t pattern);
    // Same grouping and return value as run_group_medians; `error` receives
    // the error of `out`.
    uint32_t group(uint32_t tolerance, uint8_t out[64], uint32_t& error);
    // group() without writing the grouped sequence; grouped() and
    // equal_neighbours() describe it until the next call.
    uint32_t regroup(uint32_t tolerance, uint32_t& error);
    const uint8_t* grouped();
    // Bit k set when samples k and k + 1 of the grouped sequence are equal
    // (bit 63 clear), as run_bits_of_equal takes it.
    uint64_t equal_neighbours() const { return (~(starts_ >> 1) | (joined_ >> 1)) & ~(uint64_t{1} << 63); }

private:
    void find_group(uint32_t start, uint32_t tolerance);
    void add_group(uint32_t start, int median_before);
    void drop_group(uint32_t start);

    const RunKernels& kernels_;
    bool enlarged_ = false;
    uint8_t seq_[80];  // padded so that 16 bytes can be read from any start
    // spread_[s][l]: largest - smallest of seq[s .. s + l], 255 past the end
    // (non-decreasing in l, so the samples a group may take under a
    // tolerance are counted with one compare of 16 lanes).
    alignas(16) uint8_t spread_[64][16];
    // The group last found at each start: the tolerance it was found under,
    // its length, the spread that stopped it (256 when it stopped at 16
    // samples or the end), its median and its error.
    uint32_t found_under_[64];
    uint8_t length_[64];
    uint16_t stop_[64];
    uint8_t median_[64];
    uint16_t error_[64];
    // The area samples under each sequence position, four per position (two
    // from each of two rows), padded for 16-byte reads.
    alignas(16) uint8_t area_[272];
    // The groups of the last step: bit s of starts_ set when a group starts
    // at s, of joined_ when its median also equals the one before it; the
    // starts by stopping spread, and bit v of stops_used_ set when some
    // group stopped at spread v; the whole error.
    uint64_t starts_ = 0, joined_ = 0;
    uint64_t starts_by_stop_[257];
    uint64_t stops_used_[5] = {};
    uint32_t error_sum_ = 0;
    uint32_t last_tolerance_ = 0;
    bool any_step_ = false;
    bool out_valid_ = false;
    alignas(16) uint8_t out_[80];  // grouped sequence, padded for 16-byte stores
};

// One run of the cut sequence: `length` samples from `start`, a fill run (one
// color) or a literal run (one color per sample).
struct RunSegment {
    uint8_t start;
    uint8_t length;
    bool fill;
};

struct RunCut {
    RunSegment runs[64];
    uint32_t count = 0;
    // The runs end at position 63: the last sample is sent as one color
    // without run value or flag.
    bool last_single = false;
};

// Cuts `seq` into runs of at most 16 samples from position 0: a fill run when
// the next two values are equal (taking every following sample equal to the
// first), else a literal run up to the next pair of equal values; a literal run
// ending just before the last sample takes it too when it holds fewer than 16.
void run_cut(const uint8_t seq[64], RunCut& cut);

// Estimated bits, in 1/256 bit, of a RUN block coding `seq` (4-bit pattern,
// per run a flag bit, a run value and its colors, the lone last sample).
uint32_t run_bits(const uint8_t seq[64], const CostModel& costs);
// run_bits of a sequence given by its equal neighbours: bit k set when
// seq[k] == seq[k + 1], bit 63 clear.
uint32_t run_bits_of_equal(uint64_t equal, const CostModel& costs);

}  // namespace fw
