// HuffStartEncode: code lengths from the counts by repeated merging of the two
// lightest entries of a weight-sorted list, codes from the tree, and the
// pre-order tree description.
#include <algorithm>
#include <cstring>
#include <memory>

#include "common/runtime/runtime.h"
#include "kvtutil/util/huff_record.h"

namespace {
struct UtilFree {
    void operator()(void* p) const { utilfree(p); }
};
}  // namespace

namespace fw::huff {
namespace {

uint64_t weight_of(uint32_t node, const HuffCoder& c, const TreeShape& t) {
    return node >= kInternal ? t.weight[node - kInternal] : c.counts[node];
}

// Picks the three escape symbols: the first unused symbols in increasing
// order. A slot hit often enough gets a leaf weighted by its hits; the others
// get no code. False when no unused symbol is left.
bool reserve_escapes(HuffCoder& c) {
    uint32_t next = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        while (next < c.symbols && c.counts[next] != 0) ++next;
        if (next >= c.symbols) return false;
        if (c.escapes[i] >= 32) {
            c.counts[next] = c.escapes[i];
        } else {
            c.lengths[next] = kNoCode;
        }
        c.escapes[i] = next++;
    }
    return true;
}

void write_escapes(HuffCoder& c) {
    for (uint32_t e : c.escapes) KVTFilePut16(c.output, e);
}

}  // namespace

uint32_t list_insert(std::span<uint32_t> list, uint32_t n, uint32_t item, uint64_t w, const HuffCoder& c,
                     const TreeShape& t) {
    if (n == 0) {
        list[0] = item;
        return 1;
    }
    // First position whose entry is lighter than the item.
    uint32_t lo = 0;
    uint32_t hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (weight_of(list[mid], c, t) < w) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    const uint32_t pos = lo;
    if (pos < n && weight_of(list[pos], c, t) == weight_of(list[n - 1], c, t)) {
        // Everything from pos on weighs the same: moving that entry to the end
        // keeps the order without shifting the run.
        list[n] = list[pos];
    } else {
        std::memmove(&list[pos + 1], &list[pos], (n - pos) * sizeof(uint32_t));
    }
    list[pos] = item;
    return n + 1;
}

void merge_list(std::span<uint32_t> list, uint32_t n, const HuffCoder& c, TreeShape& t) {
    while (n >= 2) {
        const uint32_t one = list[n - 1];
        const uint32_t zero = list[n - 2];
        n -= 2;
        const uint32_t k = t.internal_count++;
        t.zero[k] = zero;
        t.one[k] = one;
        t.weight[k] = weight_of(zero, c, t) + weight_of(one, c, t);
        n = list_insert(list, n, kInternal + k, t.weight[k], c, t);
    }
    t.root = list[0];
}

bool assign_codes(HuffCoder& c, const TreeShape& t) {
    struct Visit {
        uint32_t node, depth, path;
    };
    // Depth-first with an explicit stack: at most one pending sibling per level.
    Visit stack[kMaxCodeLength + 2];
    uint32_t top = 0;
    stack[top++] = {t.root, 0, 0};
    while (top) {
        const Visit v = stack[--top];
        if (v.node < kInternal) {
            c.codes[v.node] = v.path;
            c.lengths[v.node] = static_cast<uint8_t>(v.depth);
            continue;
        }
        if (v.depth + 1 > kMaxCodeLength) return false;
        const uint32_t k = v.node - kInternal;
        stack[top++] = {t.one[k], v.depth + 1, v.path | (1u << v.depth)};
        stack[top++] = {t.zero[k], v.depth + 1, v.path};
    }
    return true;
}

void write_symbol(HuffCoder& c, uint32_t symbol) {
    if (is_byte_coder(c)) {
        KVTFilePut8(c.output, symbol);
    } else {
        HuffEncode(c.low, symbol & 0xFF);
        HuffEncode(c.high, symbol >> 8);
    }
}

uint32_t write_tree(HuffCoder& c, const TreeShape& t) {
    // Pre-order: a node, then its zero-branch subtree, then its one-branch
    // subtree. The root's own branch bit has been written by the caller.
    // Codes are at most 30 bits long, so at most one pending sibling per level.
    uint32_t local[kMaxCodeLength + 2];
    uint32_t top = 0;
    uint32_t internal = 0;
    local[top++] = t.root;
    while (top) {
        const uint32_t node = local[--top];
        if (node < kInternal) {
            KVTFilePutBits(c.output, 0, 1);
            write_symbol(c, node);
            continue;
        }
        if (node != t.root) KVTFilePutBits(c.output, 1, 1);
        ++internal;
        const uint32_t k = node - kInternal;
        local[top++] = t.one[k];
        local[top++] = t.zero[k];
    }
    return internal;
}

}  // namespace fw::huff

using namespace fw;
using namespace fw::huff;

namespace {

// Work arrays of one tree build: the sorted list and the internal nodes.
struct BuildArrays {
    std::unique_ptr<uint8_t[], UtilFree> block;
    std::span<uint32_t> list;
    TreeShape shape;
};

bool make_arrays(BuildArrays& a, uint32_t symbols) {
    const size_t n = symbols;
    a.block.reset(static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(n * (4 + 4 + 4 + 8)))));
    if (!a.block) return false;
    uint8_t* p = a.block.get();
    a.shape.weight = {reinterpret_cast<uint64_t*>(p), n};
    p += 8 * n;
    a.list = {reinterpret_cast<uint32_t*>(p), n};
    p += 4 * n;
    a.shape.zero = {reinterpret_cast<uint32_t*>(p), n};
    p += 4 * n;
    a.shape.one = {reinterpret_cast<uint32_t*>(p), n};
    return true;
}

}  // namespace

FW_API int32_t HuffStartEncode(HuffCoder* coder) FW_NOEXCEPT {
    if (!coder) return 0;
    HuffCoder& c = *coder;
    std::memset(c.recent, 0, sizeof c.recent);
    c.too_deep = 0;
    if (!c.has_stats) {
        KVTFilePutBits(c.output, 0, 1);
        return 12;
    }
    BuildArrays a;
    if (!make_arrays(a, c.symbols)) return -1;
    KVTFilePutBits(c.output, 1, 1);

    std::memset(c.lengths, 0, c.symbols);
    std::memset(c.codes, 0, c.symbols * 4);
    const bool wide = !is_byte_coder(c);
    if (wide) {
        HuffInitStats(c.low);
        HuffInitStats(c.high);
        if (!reserve_escapes(c)) return -1;
    }
    uint32_t n = 0;
    for (uint32_t s = 0; s < c.symbols; ++s) {
        if (c.counts[s] == 0) continue;
        if (wide) {
            HuffAddStat(c.low, s & 0xFF);
            HuffAddStat(c.high, s >> 8);
        }
        n = list_insert(a.list, n, s, c.counts[s], c, a.shape);
    }
    if (wide && (HuffStartEncode(c.low) < 0 || HuffStartEncode(c.high) < 0)) return -1;

    if (n == 1) {
        const uint32_t only = a.list[0];
        c.lengths[only] = 0;
        if (wide) write_escapes(c);
        KVTFilePutBits(c.output, 0, 1);
        write_symbol(c, only);
        KVTFilePutBits(c.output, 0, 1);
        c.total = 0;
        c.bits = 0;
        return 20;
    }
    merge_list(a.list, n, c, a.shape);
    if (!assign_codes(c, a.shape)) {
        c.too_deep = 1;
        return -1;
    }
    if (wide) write_escapes(c);
    KVTFilePutBits(c.output, 1, 1);
    // At most 65536 leaves make at most 65535 internal nodes, so no subtree
    // can exceed the 65535 internal nodes a description may hold.
    const uint32_t internal = write_tree(c, a.shape);
    KVTFilePutBits(c.output, 0, 1);
    c.total = 0;
    c.bits = 0;
    return static_cast<int32_t>(16 + 8 * internal);
}
