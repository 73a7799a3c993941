// RUN candidates: the tolerance steps of one block and their staircase.
#include "orvomake/analysis/run_candidates.h"

#include <algorithm>
#include <cstring>

#include "orvomake/analysis/hull.h"
#include "orvomake/analysis/run_coding.h"

namespace fw {

namespace {

// The staircase of the candidates offered so far, kept as they come: ordered
// by decreasing bits and so by increasing error. A new candidate is left out
// when an earlier one has no more bits and no more error; it removes the
// earlier ones that have no fewer bits and no less error. This keeps what
// sorting by (bits, error, arrival) and taking each strict improvement keeps.
class Staircase {
public:
    void offer(const Candidate& x) {
        // [i, n): the candidates with no more bits than x; c_[i] has the
        // least error among them.
        uint32_t i = n_;
        while (i > 0 && c_[i - 1].bits <= x.bits) --i;
        if (i < n_ && c_[i].error <= x.error) return;
        // [d, j): the candidates with no fewer bits and no less error.
        const uint32_t j = i < n_ && c_[i].bits == x.bits ? i + 1 : i;
        uint32_t d = j;
        while (d > 0 && c_[d - 1].error >= x.error) --d;
        if (j != d + 1) std::memmove(c_ + d + 1, c_ + j, (n_ - j) * sizeof(Candidate));
        n_ = n_ - (j - d) + 1;
        c_[d] = x;
    }

    // Writes the candidates in order of increasing bits.
    uint32_t write(std::span<Candidate> out) const {
        const uint32_t n = std::min<uint32_t>(n_, static_cast<uint32_t>(out.size()));
        for (uint32_t k = 0; k < n; ++k) out[k] = c_[n_ - 1 - k];
        return n;
    }

private:
    Candidate c_[kRunSteps];
    uint32_t n_ = 0;
};

uint32_t walk_steps(RunGrouper& grouper, uint32_t p, const CostModel& costs, std::span<Candidate> out) {
    Staircase stairs;
    uint32_t t = 0;
    for (;;) {
        uint32_t err;
        const uint32_t next = grouper.regroup(t, err);
        stairs.offer(Candidate{run_bits(grouper.grouped(), costs), err, static_cast<uint16_t>(256 * p + t),
                               kBlockRun});
        if (next >= 256) break;
        t = next;
    }
    return stairs.write(out);
}

}  // namespace

uint32_t run_candidates(const uint8_t block[64], const ErrorTarget& target, const CostModel& costs,
                        std::span<Candidate> out) {
    const uint32_t p = run_choose_pattern(block);
    uint8_t seq[64];
    run_gather(block, p, seq);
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
        const uint32_t next = run_group_medians(seq, t, grouped);
        run_scatter(grouped, p, recon);
        all[n++] = Candidate{run_bits(grouped, costs), target.error(recon, sad),
                             static_cast<uint16_t>(256 * p + t), kBlockRun};
        if (next >= 256) break;
        t = next;
    }
    n = candidate_staircase(all, n);
    n = std::min<uint32_t>(n, static_cast<uint32_t>(out.size()));
    std::copy(all, all + n, out.begin());
    return n;
}

}  // namespace fw
