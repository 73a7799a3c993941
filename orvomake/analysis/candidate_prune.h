// Cheap pre-pass ahead of the staircase and the hull: drops candidates that
// neither can ever keep, so the sort behind them has fewer to order.
#pragma once

#include <cstdint>

#include "orvomake/analysis/analysis_types.h"

namespace fw {

// Removes from c[0..n) every candidate X for which one of the candidates of a
// type other than RUN and RESIDUE (at most 64 of them are looked at) has
// fewer bits than X and an error no larger. Such an X comes after that
// candidate in the staircase's order and can never improve on it, so neither
// the staircase nor the hull keeps it. The others keep their order; returns
// their count.
uint32_t drop_dominated(Candidate* c, uint32_t n);

}  // namespace fw
