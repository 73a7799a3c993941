// Tree choice: every table against every descriptor form, by exact bit count.
#include "orvomake/writer/tree_choice.h"

#include <algorithm>
#include <span>

namespace fw {

namespace {

// Code index k carries value sym[k]. Each value's count is multiplied by the length of code k in
// the table.
uint64_t data_bits(const uint32_t (&histogram)[16], int table, const uint8_t (&sym)[16]) {
    uint64_t bits = 0;
    for (int k = 0; k < 16; ++k) bits += static_cast<uint64_t>(histogram[sym[k]]) * kHuffLen[table][k];
    return bits;
}

// One descriptor form, independent of the table: the order it gives and the
// descriptor bits after the table number.
struct FormOption {
    TreePlan::Form form;
    uint8_t param;  // listed count or depth
    uint8_t sym[16];
    uint32_t descriptor_bits;
};

}  // namespace

// The starting point is table 0 in identity form, at 4 bits per symbol. For example, 100 symbols
// cost 400.
TreePlan choose_tree(const uint32_t (&histogram)[16], BitWriter& scratch) {
    uint64_t total = 0;
    for (uint32_t c : histogram) total += c;
    TreePlan best;
    best.cost = 4 * total;

    uint8_t order[16];
    for (int v = 0; v < 16; ++v) order[v] = static_cast<uint8_t>(v);
    // stable_sort keeps equal counts in increasing value order, so ties rank the smaller value
    // first.
    std::stable_sort(order, order + 16, [&](uint8_t a, uint8_t b) { return histogram[a] > histogram[b]; });
    uint8_t rank[16];
    for (int k = 0; k < 16; ++k) rank[order[k]] = static_cast<uint8_t>(k);

    FormOption lists[8], merges[4];
    for (int n = 1; n <= 8; ++n) {
        // The list form puts the n most frequent values first. Its descriptor cost grows by 4 bits
        // per listed value; for example, n = 3 gives 16 bits.
        const Tree t = tree_from_list(1, std::span<const uint8_t>(order, static_cast<size_t>(n)));
        FormOption& o = lists[n - 1];
        o = FormOption{TreePlan::kList, static_cast<uint8_t>(n), {}, static_cast<uint32_t>(1 + 3 + 4 * n)};
        std::copy(t.sym, t.sym + 16, o.sym);
    }
    for (int d = 0; d <= 3; ++d) {
        // d + 1 merge passes sort each run of 2^(d+1) values of the identity
        // order by rank.
        FormOption& o = merges[d];
        o.form = TreePlan::kMerge;
        o.param = static_cast<uint8_t>(d);
        for (int v = 0; v < 16; ++v) o.sym[v] = static_cast<uint8_t>(v);
        // Example: with d = 1 the runs are 4 values long, so the values 0..3, 4..7 and so on are
        // each ordered by rank.
        const int run = 2 << d;
        for (int s = 0; s < 16; s += run)
            std::sort(o.sym + s, o.sym + s + run, [&](uint8_t a, uint8_t b) { return rank[a] < rank[b]; });
        // The descriptor length is measured by writing it. The 4 bits of the table number are
        // subtracted because every table pays them.
        scratch.clear();
        write_tree_merge(scratch, 1, d, o.sym);
        o.descriptor_bits = static_cast<uint32_t>(scratch.bit_count() - 4);
    }

    for (int table = 1; table < 16; ++table) {
        auto cheapest = [&](const FormOption* opts, int count, uint64_t& cost) {
            const FormOption* pick = nullptr;
            for (int i = 0; i < count; ++i) {
                const uint64_t c = data_bits(histogram, table, opts[i].sym) + opts[i].descriptor_bits - 1;
                // Only a strictly cheaper option replaces the pick, so among equal costs the
                // smallest n or depth wins.
                if (!pick || c < cost) {
                    pick = &opts[i];
                    cost = c;
                }
            }
            return pick;
        };
        uint64_t list_cost = 0, merge_cost = 0;
        const FormOption* list = cheapest(lists, 8, list_cost);
        const FormOption* merge = cheapest(merges, 4, merge_cost);
        const FormOption* pick = list_cost < merge_cost ? list : merge;
        const uint64_t cost = std::min(list_cost, merge_cost);
        if (cost < best.cost) {
            best.form = pick->form;
            best.tree.table = static_cast<uint8_t>(table);
            std::copy(pick->sym, pick->sym + 16, best.tree.sym);
            best.listed = pick->form == TreePlan::kList ? pick->param : 0;
            best.depth = pick->form == TreePlan::kMerge ? pick->param : 0;
            best.cost = cost;
        }
    }
    return best;
}

void write_tree(BitWriter& w, const TreePlan& plan) {
    switch (plan.form) {
        case TreePlan::kIdentity:
            write_tree_identity(w);
            break;
        case TreePlan::kList:
            // Only the first `listed` values of the order are written for the list form.
            write_tree_list(w, plan.tree.table, std::span<const uint8_t>(plan.tree.sym, plan.listed));
            break;
        case TreePlan::kMerge:
            write_tree_merge(w, plan.tree.table, plan.depth, plan.tree.sym);
            break;
    }
}

}  // namespace fw
