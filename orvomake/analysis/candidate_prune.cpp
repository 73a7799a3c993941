// Dominance pre-pass: a few candidates of the short families (FILL, PATTERN,
// INTRA, INTER, ...) are sorted by bits and turned into a step function, the
// smallest error at fewer bits than any given count; the long RUN and RESIDUE
// families are then checked against it in one pass.
#include "orvomake/analysis/candidate_prune.h"

#include "common/plane/blocks.h"

namespace fw {

namespace {

constexpr uint32_t kMaxProbes = 64;

struct Step {
    uint32_t bits;
    uint32_t min_error;  // smallest error among the probes with at most `bits`
};

bool is_probe(const Candidate& x) { return x.type != kBlockRun && x.type != kBlockResidue; }

// Sorted by bits with the running minimum of the error; equal bits merge.
uint32_t build_steps(const Candidate* c, uint32_t n, Step* steps) {
    uint32_t m = 0;
    for (uint32_t i = 0; i < n && m < kMaxProbes; ++i) {
        if (!is_probe(c[i])) continue;
        // Insertion sort: the probes are few.
        uint32_t at = m++;
        while (at > 0 && steps[at - 1].bits > c[i].bits) {
            steps[at] = steps[at - 1];
            --at;
        }
        steps[at] = Step{c[i].bits, c[i].error};
    }
    uint32_t k = 0;
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t low = k > 0 && steps[k - 1].min_error < steps[i].min_error ? steps[k - 1].min_error
                                                                                  : steps[i].min_error;
        if (k > 0 && steps[k - 1].bits == steps[i].bits)
            steps[k - 1].min_error = low;
        else
            steps[k++] = Step{steps[i].bits, low};
    }
    return k;
}

// Smallest probe error among those with fewer than `bits`, or UINT32_MAX.
uint32_t best_below(const Step* steps, uint32_t m, uint32_t bits) {
    uint32_t lo = 0, hi = m;  // first step with bits >= `bits`
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (steps[mid].bits < bits)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? UINT32_MAX : steps[lo - 1].min_error;
}

}  // namespace

uint32_t drop_dominated(Candidate* c, uint32_t n) {
    Step steps[kMaxProbes];
    const uint32_t m = build_steps(c, n, steps);
    if (m == 0) return n;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!is_probe(c[i]) && best_below(steps, m, c[i].bits) <= c[i].error) continue;
        c[kept++] = c[i];
    }
    return kept;
}

}  // namespace fw
