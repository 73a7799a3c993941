// Bit writer of the audio bitstream into a fixed buffer of 32-bit words:
// fields go in least significant bit first, words are stored little endian.
// It never writes past its buffer; a full buffer sets overflow() instead.
#pragma once

#include <cstdint>
#include <cstring>

namespace fw {

class AudioBitWriter {
public:
    AudioBitWriter(uint8_t* out, uint32_t capacity_bytes) : out_(out), capacity_words_(capacity_bytes / 4) {}

    // Appends the low n bits of v, 0 <= n <= 32.
    void put(uint32_t v, int n) {
        acc_ |= (static_cast<uint64_t>(v) & ((uint64_t{1} << n) - 1)) << count_;
        count_ += n;
        if (count_ >= 32) flush_word();
    }

    // Zero bits up to the next 32-bit boundary.
    void align() {
        if (count_ > 0) put(0, 32 - count_);
    }

    uint32_t bytes_written() const { return words_ * 4; }
    bool overflow() const { return overflow_; }

private:
    void flush_word() {
        if (words_ < capacity_words_) {
            const auto w = static_cast<uint32_t>(acc_);
            const uint8_t b[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                  static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24)};
            std::memcpy(out_ + size_t{4} * words_, b, 4);
            ++words_;
        } else {
            overflow_ = true;
        }
        acc_ >>= 32;
        count_ -= 32;
    }

    uint8_t* out_;
    uint32_t capacity_words_;
    uint32_t words_ = 0;
    uint64_t acc_ = 0;
    int count_ = 0;
    bool overflow_ = false;
};

}  // namespace fw
