// The significance list shared by coefficient data and residue data.
//
// Scan positions are grouped into entries (k, mode):
//   mode 0: positions k .. k+19     mode 1: positions k .. k+15
//   mode 2: positions k .. k+3      mode 3: position k alone
// Each pass walks the list front to back. A set bit at a live entry splits it:
//   mode 0 -> (k+4, 1), positions k .. k+3 handled one by one, entry re-examined;
//   mode 1 -> (k, 2) with (k+4, 2), (k+8, 2), (k+12, 2) appended, entry re-examined;
//   mode 2 -> dead, positions k .. k+3 handled one by one;
//   mode 3 -> dead, the value of k follows.
// A position handled on its own costs one bit: 1 puts (r, 3) at the front of the
// list (reached from the next walk on), 0 means its value follows at once.
// Entries appended at the back are reached in the same walk.
//
// The walk is shared by readers and writers through a "side" that supplies each
// bit: a reader takes it from the stream, a writer derives it from the values
// and emits it. The side's value() may end the data early by returning false.
#pragma once

#include <cstdint>

namespace fw {

struct SigEntry {
    uint8_t k;
    uint8_t mode;
};

inline constexpr uint8_t kSigDead = 4;

// Every position can be moved to the front at most once (each position is in
// exactly one group, and a group splits at most once), and at most three mode 1
// splits append three entries each, so the list never outgrows these margins.
class SigList {
public:
    static constexpr int kFrontRoom = 72;
    static constexpr int kBackRoom = 24;

    void reset(const SigEntry* initial, int count) {
        head_ = kFrontRoom;
        tail_ = kFrontRoom;
        broken_ = false;
        for (int i = 0; i < count; ++i) entries_[tail_++] = initial[i];
    }

    // Walks the list once. Returns false when the side stopped the data.
    template <class Side>
    bool walk(Side& side) {
        for (int i = head_; i < tail_; ++i) {
            SigEntry& e = entries_[i];
            for (;;) {
                if (e.mode == kSigDead) break;
                const int k = e.k;
                if (!side.group_bit(k, group_length(e.mode))) break;
                if (e.mode == 0) {
                    e = {static_cast<uint8_t>(k + 4), 1};
                    if (!singles(side, k)) return false;
                } else if (e.mode == 1) {
                    e.mode = 2;
                    if (tail_ + 3 > kFrontRoom + kBackRoom) return fail();  // unreachable by construction
                    for (int j = 1; j <= 3; ++j) entries_[tail_++] = {static_cast<uint8_t>(k + 4 * j), 2};
                } else if (e.mode == 2) {
                    e.mode = kSigDead;
                    if (!singles(side, k)) return false;
                    break;
                } else {
                    e.mode = kSigDead;
                    if (!side.value(k)) return false;
                    break;
                }
            }
        }
        return true;
    }

    // True when a walk ran out of list room (a guard; it cannot happen).
    bool broken() const { return broken_; }

private:
    bool fail() {
        broken_ = true;
        return false;
    }

    static int group_length(int mode) {
        static constexpr int kLength[4] = {20, 16, 4, 1};
        return kLength[mode];
    }

    template <class Side>
    bool singles(Side& side, int k) {
        for (int r = k; r < k + 4; ++r) {
            if (side.single_bit(r)) {
                if (head_ == 0) return fail();  // unreachable by construction
                entries_[--head_] = {static_cast<uint8_t>(r), 3};
            } else if (!side.value(r)) {
                return false;
            }
        }
        return true;
    }

    SigEntry entries_[kFrontRoom + kBackRoom];
    int head_ = kFrontRoom;
    int tail_ = kFrontRoom;
    bool broken_ = false;
};

// Counts bits instead of storing them, for cost estimates.
struct BitCounter {
    uint32_t bits = 0;
    void put(uint32_t, int n) { bits += static_cast<uint32_t>(n); }
    void put_bit(uint32_t) { ++bits; }
};

}  // namespace fw
