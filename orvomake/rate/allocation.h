// Greedy bandwidth allocation: every record starts at its cheapest candidate,
// then the move with the greatest error decrease per extra bit is made, one
// at a time, until the budget is spent.
#pragma once

#include <cstdint>
#include <span>

#include "orvomake/analysis/analysis_types.h"
#include "orvomake/rate/slope_queue.h"

namespace fw {

// Error decrease per extra bit of moving a record from candidate `from` to
// candidate `from + 1`.
double MoveSlope(const BlockAnalysis& rec, uint32_t from);

// Shares `budget_bytes` over `records` (candidates ordered by increasing
// bits), in record order for ties, and stores each record's choice
// (current and chosen_*). Returns false when the queue ran out of memory.
// `left` receives what is left of the budget in 1/256 bit (may be negative).
[[nodiscard]] bool Allocate(std::span<BlockAnalysis> records, uint64_t budget_bytes, SlopeQueue& queue,
                            int64_t* left = nullptr);

}  // namespace fw
