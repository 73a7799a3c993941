// RUN candidates: the tolerance steps of one block and their staircase.
#include "orvomake/analysis/run_candidates.h"

#include <algorithm>
#include <cstring>

#include "orvomake/analysis/hull.h"
#include "orvomake/analysis/run_coding.h"

namespace fw {

namespace {

// Steps the tolerance from 0, each time to the smallest spread that broke a group in the step
// before, so every distinct grouping is offered once. Bits come from the equal-neighbour mask, so
// the grouped sequence is never written out. The param packs pattern and tolerance: pattern 3 at
// tolerance 5 gives 773.
uint32_t walk_steps(RunGrouper& grouper, uint32_t p, const CostModel& costs, std::span<Candidate> out) {
    StaircaseBuilder<kRunSteps> stairs;
    uint32_t t = 0;
    for (;;) {
        uint32_t err;
        const uint32_t next = grouper.regroup(t, err);
        stairs.offer(Candidate{run_bits_of_equal(grouper.equal_neighbours(), costs), err,
                               static_cast<uint16_t>(256 * p + t), kBlockRun});
        // At 256 or more, groups stop only at 16 samples or the end, so any larger tolerance would
        // repeat this grouping.
        if (next >= 256) break;
        t = next;
    }
    return stairs.write(out.data(), static_cast<uint32_t>(out.size()));
}

}  // namespace

uint32_t run_candidates(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                        std::span<Candidate> out) {
    const uint32_t p = run_choose_pattern(block);
    uint8_t seq[64];
    run_gather(block, p, seq);
    // An enlarged target measures error against its area samples read back in pattern p; otherwise
    // errors are the SAD against seq itself.
    if (target.enlarged) {
        RunGrouper grouper(seq, target.samples, p);
        return walk_steps(grouper, p, costs, out);
    }
    RunGrouper grouper(seq);
    return walk_steps(grouper, p, costs, out);
}

uint32_t run_candidates_reference(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                                  std::span<Candidate> out) {
    const SadKernels& sad = sad_kernels_at(0);
    const uint32_t p = run_choose_pattern(block);
    uint8_t seq[64], grouped[64], recon[64];
    run_gather(block, p, seq);
    Candidate all[kRunSteps];
    uint32_t n = 0;
    uint32_t t = 0;
    for (;;) {
        // Each returned spread exceeded t, so t strictly rises and at most kRunSteps entries fill
        // all.
        const uint32_t next = run_group_medians(seq, t, grouped);
        run_scatter(grouped, p, recon);
        all[n++] = Candidate{run_bits(grouped, costs), target.error(recon, sad),
                             static_cast<uint16_t>(256 * p + t), kBlockRun};
        if (next >= 256) break;
        t = next;
    }
    // In order of (bits, error, step) each candidate with less error than
    // all before it is a step of the staircase.
    std::stable_sort(all, all + n, [](const Candidate& a, const Candidate& b) {
        // Among equal bits the smallest error sorts first; the stable sort keeps step order among
        // full ties.
        return a.bits != b.bits ? a.bits < b.bits : a.error < b.error;
    });
    uint32_t kept = 0;
    // A candidate is kept only if its error is strictly below the last kept one, and copying stops
    // once out is full.
    for (uint32_t i = 0; i < n && kept < out.size(); ++i)
        if (kept == 0 || all[i].error < out[kept - 1].error) out[kept++] = all[i];
    return kept;
}

}  // namespace fw
