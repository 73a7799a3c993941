// Choice of the prefix-code table and symbol order for one coded alphabet of a
// plane, from the histogram of the symbols that will be coded with it.
#pragma once

#include <cstdint>

#include "common/plane/bitwriter.h"
#include "common/plane/trees.h"

namespace fw {

struct TreePlan {
    enum Form : uint8_t { kIdentity, kList, kMerge };
    Form form = kIdentity;
    Tree tree;           // table and the value of each code index
    uint8_t listed = 0;  // list form: values listed (1 to 8)
    uint8_t depth = 0;   // merge form: depth (0 to 3)
    // Bits the choice is ranked by: 4 per symbol for table 0; otherwise the
    // data bits plus the descriptor bits after the table number, minus one,
    // so that a table that ties with table 0 wins.
    uint64_t cost = 0;
};

// Tries table 0 and, for tables 1 to 15, the list form (the n = 1..8 most
// frequent values listed) and the merge form (depth 0..3 of a merge sort by
// decreasing count); values are ranked by decreasing count, ties to the
// smaller value. A later table wins only when strictly cheaper, and the list
// form only when strictly cheaper than the table's best merge form.
// `scratch` is used to count merge decisions.
TreePlan choose_tree(const uint32_t (&histogram)[16], BitWriter& scratch);

// Writes the descriptor of `plan` (table number first).
void write_tree(BitWriter& w, const TreePlan& plan);

}  // namespace fw
