// KVTFile bit stream: bit fields and bytes that continue it, in both
// directions. Bits are taken from and added to the least significant end of
// each byte. Fields that lie within the buffer are served from it directly.
#include <cstring>

#include "kvtutil/util/kvt_file_record.h"

using namespace fw::kvtfile;

namespace {

inline uint32_t load_le(const uint8_t* p, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// Next n bits (1..32) of a file in reading mode.
inline uint32_t read_bits(KVTFile* f, uint32_t n) {
    const uint32_t b = f->bit_count;
    const uint32_t avail = b != 0 ? 8 - b : 0;
    const uint32_t held = b != 0 ? static_cast<uint32_t>(f->bits) >> b : 0;
    if (n <= avail) {
        f->bit_count = static_cast<uint8_t>((b + n) & 7);
        return held & bit_mask(n);
    }
    const uint32_t k = (n - avail + 7) / 8;  // raw bytes needed, 1..4
    uint32_t raw;
    uint32_t got = k;
    if (f->fill - f->cursor >= 4) {
        std::memcpy(&raw, f->buffer + f->cursor, 4);
        f->cursor += k;
    } else {
        uint8_t tmp[4] = {};
        got = read_raw(f, tmp, k);
        raw = load_le(tmp, 4);
    }
    if (k < 4) raw &= bit_mask(8 * k);
    const uint64_t combined = held | (static_cast<uint64_t>(raw) << avail);
    if (got == k) {
        f->bits = static_cast<uint8_t>(raw >> (8 * (k - 1)));
        f->bit_count = static_cast<uint8_t>((b + n) & 7);
    } else {
        // The file ended: what it had is consumed, missing bits read as 0.
        f->bits = 0;
        f->bit_count = 0;
    }
    return static_cast<uint32_t>(combined) & bit_mask(n);
}

// Adds the low n bits (1..32) of value to a file in writing mode.
inline void write_bits(KVTFile* f, uint32_t value, uint32_t n) {
    const uint32_t b = f->bit_count;
    const uint64_t v = f->bits | (static_cast<uint64_t>(value & bit_mask(n)) << b);
    const uint32_t total = b + n;
    const uint32_t full = total >> 3;
    if (full != 0) {
        if (f->buffer != nullptr && f->fill - f->cursor >= 4 && f->base <= kMaxOffset) {
            const auto word = static_cast<uint32_t>(v);
            std::memcpy(f->buffer + f->cursor, &word, 4);
            f->cursor += full;
        } else {
            const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                      static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
            write_raw(f, bytes, full);
        }
    }
    f->bits = static_cast<uint8_t>(v >> (8 * full));
    f->bit_count = static_cast<uint8_t>(total & 7);
}

inline uint32_t bit_count_arg(uint32_t count) { return ((count - 1) & 31) + 1; }

}  // namespace

FW_API uint32_t KVTFileGet(KVTFile* file, void* dest, uint32_t count) FW_NOEXCEPT {
    if (closed(file) || count == 0 || dest == nullptr) return 0;
    to_reading(file);
    auto* out = static_cast<uint8_t*>(dest);
    const uint32_t got = read_raw(file, out, count);
    const uint32_t b = file->bit_count;
    if (b != 0 && got != 0) {
        // Shift the bytes so that they continue the bit stream.
        uint32_t prev = file->bits;
        for (uint32_t i = 0; i < got; ++i) {
            const uint32_t raw = out[i];
            out[i] = static_cast<uint8_t>((raw << (8 - b)) | (prev >> b));
            prev = raw;
        }
        file->bits = static_cast<uint8_t>(prev);
    }
    return got;
}

FW_API uint32_t KVTFileGetBits(KVTFile* file, uint32_t count) FW_NOEXCEPT {
    if (closed(file) || count == 0) return 0;
    to_reading(file);
    return read_bits(file, bit_count_arg(count));
}

FW_API uint32_t KVTFileGet8(KVTFile* file) FW_NOEXCEPT { return KVTFileGetBits(file, 8); }
FW_API uint32_t KVTFileGet16(KVTFile* file) FW_NOEXCEPT { return KVTFileGetBits(file, 16); }
FW_API uint32_t KVTFileGet32(KVTFile* file) FW_NOEXCEPT { return KVTFileGetBits(file, 32); }

FW_API uint32_t KVTFilePut(KVTFile* file, const void* source, uint32_t count) FW_NOEXCEPT {
    if (closed(file) || count == 0 || source == nullptr) return 0;
    to_writing(file);
    const auto* in = static_cast<const uint8_t*>(source);
    const uint32_t b = file->bit_count;
    if (b == 0) return write_raw(file, in, count);
    // Merge each byte above the waiting bits; its top bits wait in turn.
    uint8_t merged[256];
    uint32_t carry = file->bits;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t n = count - done < sizeof merged ? count - done : sizeof merged;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t byte = in[done + i];
            merged[i] = static_cast<uint8_t>((byte << b) | carry);
            carry = byte >> (8 - b);
        }
        file->bits = static_cast<uint8_t>(carry);
        const uint32_t put = write_raw(file, merged, n);
        done += put;
        if (put != n) break;
    }
    return done;
}

FW_API void KVTFilePutBits(KVTFile* file, uint32_t value, uint32_t count) FW_NOEXCEPT {
    if (closed(file) || count == 0) return;
    to_writing(file);
    write_bits(file, value, bit_count_arg(count));
}

FW_API uint32_t KVTFilePut8(KVTFile* file, uint32_t value) FW_NOEXCEPT {
    KVTFilePutBits(file, value, 8);
    return value;
}

FW_API uint32_t KVTFilePut16(KVTFile* file, uint32_t value) FW_NOEXCEPT {
    KVTFilePutBits(file, value, 16);
    return value;
}

FW_API uint32_t KVTFilePut32(KVTFile* file, uint32_t value) FW_NOEXCEPT {
    KVTFilePutBits(file, value, 32);
    return value;
}
