// Bounds-checked little-endian reads over a file held in memory: a read past
// the end yields 0 and marks the reader as overrun, so a parser checks once
// after a group of reads instead of before each one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace fw::still {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes, size_t pos = 0) : bytes_(bytes), pos_(pos) {}

    uint32_t u8() { return pos_ < bytes_.size() ? bytes_[pos_++] : overrun(1); }
    uint32_t u16() { return u8() | (u8() << 8); }
    uint32_t u32() { return u16() | (u16() << 16); }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    void skip(size_t n) { pos_ = n <= bytes_.size() - std::min(pos_, bytes_.size()) ? pos_ + n : overrun(n); }
    void seek(size_t pos) { pos_ = pos <= bytes_.size() ? pos : overrun(0); }
    size_t pos() const { return pos_; }
    size_t left() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
    bool ok() const { return !overrun_; }
    std::span<const uint8_t> rest() const { return bytes_.subspan(std::min(pos_, bytes_.size())); }

private:
    uint32_t overrun(size_t) {
        overrun_ = true;
        pos_ = bytes_.size();
        return 0;
    }
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool overrun_ = false;
};

}  // namespace fw::still
