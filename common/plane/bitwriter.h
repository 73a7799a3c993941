// Bit writer for plane bitstreams, the mirror of BitReader: fields are packed
// least significant bit first into 32-bit words, and words are stored little
// endian. Bits accumulate in a 64-bit register and leave it a word at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw {

class BitWriter {
public:
    // Appends the low n bits of v, 0 <= n <= 32; the bits above n are ignored.
    void put(uint32_t v, int n) {
        acc_ |= (static_cast<uint64_t>(v) & ((uint64_t{1} << n) - 1)) << count_;
        count_ += n;
        if (count_ >= 32) {
            words_.push_back(static_cast<uint32_t>(acc_));
            acc_ >>= 32;
            count_ -= 32;
        }
    }

    void put_bit(uint32_t b) { put(b & 1u, 1); }

    // Appends every bit written to another writer, in order.
    void append(const BitWriter& other) {
        for (uint32_t w : other.words_) put(w, 32);
        put(static_cast<uint32_t>(other.acc_), other.count_);
    }

    // Pads with zero bits to the next 32-bit boundary.
    void align() {
        if (count_ > 0) put(0, 32 - count_);
    }

    // Drops every bit from position `bits` on (bits <= bit_count()).
    void truncate(uint64_t bits) {
        if (bits >= bit_count()) return;
        const size_t whole = static_cast<size_t>(bits / 32);
        const int rest = static_cast<int>(bits % 32);
        uint64_t acc = rest ? (whole < words_.size() ? words_[whole] : static_cast<uint32_t>(acc_)) : 0;
        acc &= (uint64_t{1} << rest) - 1;
        words_.resize(whole);
        acc_ = acc;
        count_ = rest;
    }

    void clear() {
        words_.clear();
        acc_ = 0;
        count_ = 0;
    }

    uint64_t bit_count() const { return static_cast<uint64_t>(words_.size()) * 32u + count_; }

    // The finished 32-bit words (call align() first to include a partial word).
    const std::vector<uint32_t>& words() const { return words_; }

    // Every bit written so far as little-endian bytes, the last word zero-padded.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        out.reserve((words_.size() + 1) * 4);
        auto push = [&out](uint32_t w) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
        };
        for (uint32_t w : words_) push(w);
        if (count_ > 0) push(static_cast<uint32_t>(acc_));
        return out;
    }

private:
    std::vector<uint32_t> words_;
    uint64_t acc_ = 0;  // pending bits at the bottom, fewer than 32
    int count_ = 0;
};

}  // namespace fw
