// Greedy allocation over candidate lists.
#include "orvomake/rate/allocation.h"

#include <cmath>
#include <limits>

namespace fw {
namespace {

// The budget in 1/256 bit, as a 32-bit value at most.
int64_t budget_units(uint64_t bytes) {
    // A byte is 8 x 256 = 2048 units of 1/256 bit. From 1048575 bytes (kLargest / 2048, rounded
    // down) upward, the result is capped at 2147483647, so the multiplication cannot overflow and
    // the budget always fits in 32 bits.
    constexpr uint64_t kLargest = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(bytes >= kLargest / 2048 ? kLargest : bytes * 2048);
}

// Copies the fields of the candidate at `current` into chosen_*. It is only called for records
// that have candidates, since `current` indexes the candidate lists.
void store_choice(BlockAnalysis& rec) {
    const uint32_t c = rec.current;
    rec.chosen_type = rec.type[c];
    rec.chosen_param = rec.param[c];
    rec.chosen_bits = rec.bits[c];
    rec.chosen_error = rec.error[c];
}

}  // namespace

double MoveSlope(const BlockAnalysis& rec, uint32_t from) {
    const double gain = static_cast<double>(rec.error[from]) - static_cast<double>(rec.error[from + 1]);
    const double extra = static_cast<double>(rec.bits[from + 1]) - static_cast<double>(rec.bits[from]);
    // Candidate lists are ordered by strictly increasing bits; a move that
    // costs nothing would be made first.
    if (extra <= 0) return std::numeric_limits<double>::infinity();
    return gain / extra;
}

bool Allocate(std::span<BlockAnalysis> records, uint64_t budget_bytes, SlopeQueue& queue, int64_t* left) {
    // Entries left from an earlier call would name records of another span.
    queue.clear();
    int64_t budget = budget_units(budget_bytes);
    bool ok = true;
    const uint32_t n = static_cast<uint32_t>(records.size());
    for (uint32_t i = 0; i < n; ++i) {
        BlockAnalysis& rec = records[i];
        rec.current = 0;
        if (rec.count == 0) continue;
        // Every record's cheapest candidate is paid for up front, so the budget can already be
        // negative here. In that case no move is made at all.
        budget -= rec.bits[0];
        // A failed push is remembered in `ok`, but the loop goes on; that record stays at its
        // cheapest candidate.
        if (rec.count > 1) ok = queue.push(MoveSlope(rec, 0), i) && ok;
    }
    double key;
    uint32_t i;
    // A move is taken while at least one unit is left. The last move can cost more than what
    // remains, which is how `left` ends up negative.
    while (budget >= 1 && queue.pop(key, i)) {
        BlockAnalysis& rec = records[i];
        const uint32_t from = rec.current;
        budget -= static_cast<int64_t>(rec.bits[from + 1]) - static_cast<int64_t>(rec.bits[from]);
        rec.current = static_cast<uint8_t>(from + 1);
        // Only the step from the new candidate is queued, so each record has at most one entry in
        // the queue at a time.
        if (rec.current + 1u < rec.count) ok = queue.push(MoveSlope(rec, rec.current), i) && ok;
    }
    for (BlockAnalysis& rec : records)
        if (rec.count != 0) store_choice(rec);
    if (left) *left = budget;
    return ok;
}

}  // namespace fw
