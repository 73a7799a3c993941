// Huff exports: open and close, statistics with the recent-value rule, and
// encoding.
#include <cstring>

#include "common/runtime/runtime.h"
#include "kvtutil/util/huff_record.h"

using namespace fw;
using namespace fw::huff;

namespace {

// The record and its three tables in one block.
HuffCoder* open_one(uint32_t symbols) {
    HuffCoder* c = nullptr;
    uint32_t* counts = nullptr;
    uint32_t* codes = nullptr;
    uint8_t* lengths = nullptr;
    BlockPlan plan;
    block_plan_add(plan, counts, symbols * 4);
    block_plan_add(plan, codes, symbols * 4);
    block_plan_add(plan, lengths, symbols);
    const uint32_t total = BlockPlanTotal(plan);
    c = static_cast<HuffCoder*>(BlockPlanCommit(plan, sizeof(HuffCoder)));
    if (!c) return nullptr;
    // The clear spans the record rounded up to 32 bytes plus the tables' total.
    std::memset(static_cast<void*>(c), 0, ((sizeof(HuffCoder) + 31u) & ~31u) + total);
    c->counts = counts;
    c->codes = codes;
    c->lengths = lengths;
    c->symbols = symbols;
    return c;
}

// Clears the tables and the record before the single block is freed; a null coder is ignored.
void release(HuffCoder* c) {
    if (!c) return;
    const uint32_t symbols = c->symbols;
    std::memset(c->counts, 0, symbols * 4);
    std::memset(c->codes, 0, symbols * 4);
    std::memset(c->lengths, 0, symbols);
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    utilfree(c);
}

}  // namespace

// Any nonzero low byte selects a 256-symbol coder. Otherwise the 65536-symbol coder gets two byte
// coders, which write the low and high bytes of its tree leaves. On any failure all three are
// released.
FW_API HuffCoder* HuffOpen(uint32_t byte_coder) FW_NOEXCEPT {
    if (byte_coder & 0xFF) return open_one(256);
    HuffCoder* c = open_one(65536);
    HuffCoder* low = open_one(256);
    HuffCoder* high = open_one(256);
    if (!c || !low || !high) {
        release(c);
        release(low);
        release(high);
        return nullptr;
    }
    c->low = low;
    c->high = high;
    return c;
}

// The byte coders write their tree descriptions into the same file.
FW_API void HuffSetOutput(HuffCoder* coder, KVTFile* file) FW_NOEXCEPT {
    if (!coder) return;
    coder->output = file;
    if (coder->low) coder->low->output = file;
    if (coder->high) coder->high->output = file;
}

FW_API void HuffClose(HuffCoder* coder) FW_NOEXCEPT {
    if (!coder) return;
    release(coder->low);
    release(coder->high);
    release(coder);
}

// Until HuffStartEncode runs, escapes counts hits per recent slot.
FW_API void HuffInitStats(HuffCoder* coder) FW_NOEXCEPT {
    if (!coder) return;
    std::memset(coder->counts, 0, coder->symbols * 4);
    coder->has_stats = 0;
    std::memset(coder->recent, 0, sizeof coder->recent);
    std::memset(coder->escapes, 0, sizeof coder->escapes);
}

FW_API void HuffInitLasts(HuffCoder* coder) FW_NOEXCEPT {
    if (coder) std::memset(coder->recent, 0, sizeof coder->recent);
}

FW_API void HuffAddStat(HuffCoder* coder, uint32_t value) FW_NOEXCEPT {
    if (!coder) return;
    coder->has_stats = 1;
    if (is_byte_coder(*coder)) {
        ++coder->counts[value & 0xFF];
        return;
    }
    // For the sequence 5, 7, 5, the second 5 matches slot 1. escapes[1] grows and recent becomes
    // 5, 7, 5, while counts[5] stays 1.
    const uint32_t v = value & 0xFFFF;
    for (uint32_t i = 0; i < 3; ++i) {
        if (coder->recent[i] != v) continue;
        // A value met only through its recent slot still needs its own leaf:
        // the slot's escape may end up without a code.
        if (coder->counts[v] == 0) coder->counts[v] = 1;
        ++coder->escapes[i];
        // A slot 0 hit is already the newest value, so no shift is needed.
        if (i != 0) shift_in(*coder, v);
        return;
    }
    shift_in(*coder, v);
    ++coder->counts[v];
}

FW_API uint32_t HuffEncode(HuffCoder* coder, uint32_t value) FW_NOEXCEPT {
    if (!coder) return 0;
    uint32_t symbol;
    if (is_byte_coder(*coder)) {
        symbol = value & 0xFF;
        coder->total += 1;
    } else {
        const uint32_t v = value & 0xFFFF;
        symbol = v;
        for (uint32_t i = 0; i < 3; ++i) {
            // Before a tree is built the escape fields hold counts; the mask
            // keeps a premature call inside the tables.
            const uint32_t escape = coder->escapes[i] & 0xFFFF;
            // The escape is used only when its code is shorter than the value's own. An unused
            // escape has length kNoCode and never wins.
            if (coder->recent[i] == v && coder->lengths[escape] < coder->lengths[v]) {
                symbol = escape;
                break;
            }
        }
        // This mirrors HuffAddStat, so the recent slots match between statistics and encoding.
        if (v != coder->recent[0]) shift_in(*coder, v);
        coder->total += 2;
    }
    const uint32_t length = coder->lengths[symbol];
    // Length 0 comes from a one-symbol tree and writes no bits. kNoCode lengths write nothing and
    // return 0.
    if (length != 0 && length <= kMaxCodeLength) KVTFilePutBits(coder->output, coder->codes[symbol], length);
    coder->bits += static_cast<int32_t>(length <= kMaxCodeLength ? length : 0);
    return length <= kMaxCodeLength ? length : 0;
}
