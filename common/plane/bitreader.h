// Bit reader for plane bitstreams: 32-bit little-endian words, bits taken from
// each word starting at its least significant bit, n-bit fields least
// significant bit first.
//
// The reader never touches memory outside the span it was given. Bits past the
// end read as zeros; once more bits have been consumed than the span holds,
// overrun() turns true and the caller treats the stream as damaged. A short
// final word (a span whose size is not a multiple of 4) is read as if padded
// with zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace fw {

class BitReader {
public:
    BitReader() = default;
    explicit BitReader(std::span<const uint8_t> data) : data_(data.data()), size_(data.size()) {}

    // Reads an n-bit field, 0 <= n <= 32.
    uint32_t read(int n) {
        if (avail_ < n) refill();
        const uint32_t v = static_cast<uint32_t>(cache_ & mask64(n));
        consume(n);
        return v;
    }

    uint32_t read_bit() {
        if (avail_ < 1) refill();
        const uint32_t v = static_cast<uint32_t>(cache_ & 1u);
        cache_ >>= 1;
        --avail_;
        return v;
    }

    // The next n bits (n <= 32) without consuming them; bits past the end are zeros.
    uint32_t peek(int n) {
        if (avail_ < n) refill();
        return static_cast<uint32_t>(cache_ & mask64(n));
    }

    // Makes at least n bits (n <= 32) visible, so that peek_ready/skip of up to
    // n bits in total need no further checks.
    void ensure(int n) {
        if (avail_ < n) refill();
    }
    uint32_t peek_ready(int n) const { return static_cast<uint32_t>(cache_ & mask64(n)); }

    // Drops n bits already made visible by peek(n') with n <= n'.
    void skip(int n) { consume(n); }

    // Bits consumed since the start.
    uint64_t bit_position() const { return next_word_ * 32u - static_cast<uint64_t>(avail_); }

    // Bytes up to the end of the last 32-bit word from which a bit was consumed.
    uint64_t bytes_used() const { return (bit_position() + 31) / 32 * 4; }

    // True once a consumed bit lay beyond the end of the data.
    bool overrun() const { return bit_position() > static_cast<uint64_t>(size_) * 8u; }

    size_t size() const { return size_; }

private:
    static uint64_t mask64(int n) { return (uint64_t{1} << n) - 1; }

    void consume(int n) {
        cache_ >>= n;
        avail_ -= n;
    }

    // Brings the cache to more than 32 valid bits, one word at a time.
    void refill() {
        while (avail_ <= 32) {
            cache_ |= static_cast<uint64_t>(load_word()) << avail_;
            avail_ += 32;
            ++next_word_;
        }
    }

    uint32_t load_word() const {
        const size_t off = static_cast<size_t>(next_word_) * 4u;
        uint8_t b[4] = {0, 0, 0, 0};
        if (off + 4 <= size_) {
            std::memcpy(b, data_ + off, 4);
        } else if (off < size_) {
            std::memcpy(b, data_ + off, size_ - off);
        }
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    uint64_t cache_ = 0;      // valid bits at the bottom
    int avail_ = 0;           // number of valid bits in cache_
    uint64_t next_word_ = 0;  // words loaded into the cache so far
};

}  // namespace fw
