// Bit reader over a byte span, least significant bit of each byte first. It
// never reads outside the span: bits past the end read as 0 and are counted,
// so a caller checks overrun() at points where a partial result can be
// dropped.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace fw::zembra {

class BitReader {
public:
    BitReader() = default;
    explicit BitReader(std::span<const uint8_t> bytes)
        : next_(bytes.data()), end_(bytes.data() + bytes.size()), limit_(uint64_t{bytes.size()} * 8) {}

    // The next n bits (0..32) without consuming them.
    uint32_t peek(uint32_t n) {
        if (count_ < n) refill();
        return n == 0 ? 0 : static_cast<uint32_t>(buffer_ & (~uint64_t{0} >> (64 - n)));
    }
    void skip(uint32_t n) {
        buffer_ >>= n;
        count_ -= n;
        consumed_ += n;
    }
    uint32_t bits(uint32_t n) {
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    uint32_t bit() { return bits(1); }

    // True once more bits were consumed than the span holds.
    bool overrun() const { return consumed_ > limit_; }
    uint64_t consumed() const { return consumed_; }

private:
    // Tops the buffer up to at least 57 bits.
    void refill() {
        if (end_ - next_ >= 8) {
            uint64_t word;
            std::memcpy(&word, next_, 8);
            buffer_ |= word << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        while (count_ <= 56) {
            const uint64_t byte = next_ < end_ ? *next_++ : 0;
            buffer_ |= byte << count_;
            count_ += 8;
        }
    }

    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint64_t limit_ = 0;
    uint64_t buffer_ = 0;
    uint32_t count_ = 0;
    uint64_t consumed_ = 0;
};

}  // namespace fw::zembra
