// The frame-source switches of a command line, read off the line into the
// values GFileOpen and GFileGet take.
#include <cstdio>
#include <cstring>

#include "kvt_input.h"
#include "kvt_strings.h"

namespace {

// Frame periods whose quotient is below this value are read in 1/100000 s. Others are read in
// milliseconds.
constexpr int32_t kPeriodIn100000ths = -1500;

template <typename T>
void store(T* where, T value) {
    // A null output is skipped, so callers can ask for only the values they need.
    if (where) *where = value;
}

// /F and /A: a rate, or a negative frame period (milliseconds down to -1500,
// 1/100000 s below that).
void read_rate(char* line, int32_t letter, uint32_t* num_out, uint32_t* den_out) {
    int32_t n = 0;
    uint32_t d = 0;
    GetSwitchFractional(line, letter, &n, &d, 0, 0);
    uint32_t num = static_cast<uint32_t>(n), den = d;
    // A negative n/d is a period, turned into the rate d*unit/-n. For example, -40/1 becomes
    // 1000/40 and reduces to 25/1. -3336/1 becomes 100000/3336 and reduces to 12500/417. A zero d
    // or a non-negative n is stored as read.
    if (d != 0 && n < 0) {
        const int64_t q = int64_t{n} / int64_t{d};
        const uint64_t magnitude = static_cast<uint64_t>(-int64_t{n});
        const uint64_t unit = q < kPeriodIn100000ths ? 100000 : 1000;
        num = static_cast<uint32_t>(uint64_t{d} * unit);
        den = static_cast<uint32_t>(magnitude);
        GCDNums(&num, &den);
    }
    store(num_out, num);
    store(den_out, den);
}

// /( and /): pixels, or a negative multiple or fraction of the source size
// (-0.5 becomes -1500, -2 becomes -3000).
int32_t read_scale(char* line, int32_t letter) {
    int32_t n = 0;
    uint32_t d = 0;
    GetSwitchFractional(line, letter, &n, &d, 0, 1);
    const int64_t num = n, den = d;
    // For example, -1/2 gives -500 - 1000 = -1500, and -2/1 gives -3000. The num + den test skips
    // -1/1, which falls through and returns -1.
    if ((num < 0) && num + den != 0) return static_cast<int32_t>(num * 1000 / den - 1000);
    if (num == 0 || den == 0) return 0;
    // Positive sizes are truncated, and a zero numerator or denominator gives 0.
    return static_cast<int32_t>(num / den);
}

uint32_t read_flags(char* line) {
    uint32_t flags = 0;
    int32_t z = GetSwitchNum(line, 'Z', 0);
    // /Z is read as decimal places: 1000 adds alpha, 200 and up nearest, 100 to 199 bilinear. The
    // remainder is masked into the palette bits. For example, 1103 gives alpha, bilinear and 3.
    if (z >= 1000) {
        flags |= GFILE_ALPHA;
        z %= 1000;
    }
    if (z >= 200) {
        flags |= GFILE_NEAREST;
        z %= 200;
    } else if (z >= 100) {
        flags |= GFILE_BILINEAR;
        z -= 100;
    }
    flags |= static_cast<uint32_t>(z) & GFILE_PALETTE_MASK;
    const int32_t n = GetSwitchNum(line, ';', 0);
    // Only the low three bits of /; choose field lines: 1 for even, 2 for odd, any other value for
    // neither. Bit 8 adds blending independently.
    if ((n & 7) == 1) flags |= GFILE_EVEN_LINES;
    if ((n & 7) == 2) flags |= GFILE_ODD_LINES;
    if (n & 8) flags |= GFILE_BLENDED;
    return flags;
}

}  // namespace

FW_API void GFileCommandLine(char* line, uint32_t* flags, uint32_t* force_num, uint32_t* force_den,
                             uint32_t* adjust_num, uint32_t* adjust_den, uint32_t* denoise, uint32_t* smooth,
                             uint32_t* contrast, uint32_t* brightness, float* gamma, uint32_t* black_clamp,
                             int32_t* scale_width, int32_t* scale_height, int32_t* crop_x, int32_t* crop_y,
                             uint32_t* crop_width, uint32_t* crop_height, uint32_t* start_frame,
                             uint32_t* end_frame, uint32_t* palette_interval, uint32_t* palette_first,
                             uint32_t* palette_count, uint32_t* palette_rotation, uint8_t* system_colours,
                             uint8_t* halftone, char* palette_file) FW_NOEXCEPT {
    // A null line leaves every output untouched.
    if (!line) return;
    store(flags, read_flags(line));
    read_rate(line, 'F', force_num, force_den);
    read_rate(line, 'A', adjust_num, adjust_den);
    store(denoise, static_cast<uint32_t>(GetSwitchNum(line, '~', 0)));
    store(smooth, static_cast<uint32_t>(GetSwitchNum(line, ':', 0)));
    store(contrast, static_cast<uint32_t>(GetSwitchNum(line, '{', 0)));
    // Brightness defaults to 100 when /[ is absent.
    store(brightness, static_cast<uint32_t>(GetSwitchNum(line, '[', 100)));
    int32_t gn = 0;
    uint32_t gd = 0;
    GetSwitchFractional(line, ']', &gn, &gd, 1, 1);
    // The exponent applied is the reciprocal of the gamma typed.
    store(gamma, gn != 0 ? static_cast<float>(gd) / static_cast<float>(gn) : 1.0f);
    store(black_clamp, static_cast<uint32_t>(GetSwitchNum(line, '}', 0)));
    store(scale_width, read_scale(line, '('));
    store(scale_height, read_scale(line, ')'));
    store(crop_x, GetSwitchNum(line, 'X', 0));
    store(crop_y, GetSwitchNum(line, 'Y', 0));
    store(crop_width, static_cast<uint32_t>(GetSwitchNum(line, 'W', 0)));
    store(crop_height, static_cast<uint32_t>(GetSwitchNum(line, 'H', 0)));
    store(start_frame, static_cast<uint32_t>(GetSwitchNum(line, 'S', 0)));
    store(end_frame, static_cast<uint32_t>(GetSwitchNum(line, 'E', 0)));
    // The default -1 becomes 0xFFFFFFFF, which is clamped like 0 to 65536.
    uint32_t interval = static_cast<uint32_t>(GetSwitchNum(line, 'U', -1));
    if (interval == 0 || interval > 65536) interval = 65536;
    store(palette_interval, interval);
    uint32_t count = static_cast<uint32_t>(GetSwitchNum(line, 'Q', 256));
    if (count == 0 || count > 256) count = 256;
    // By default the window is centred. For example, count 200 gives first 28. A larger or
    // negative /I is clamped so that first + count stays within 256.
    uint32_t first = static_cast<uint32_t>(GetSwitchNum(line, 'I', static_cast<int32_t>((256 - count) / 2)));
    if (first > 256 - count) first = 256 - count;
    store(palette_count, count);
    store(palette_first, first);
    store(palette_rotation, static_cast<uint32_t>(GetSwitchNum(line, '$', 0)));
    // Values are cut to their low 8 bits.
    store(system_colours, static_cast<uint8_t>(GetSwitchNum(line, 'D', 0)));
    store(halftone, static_cast<uint8_t>(GetSwitchNum(line, 'T', 0)));
    // A name longer than a path is refused and stays on the line.
    char value[KVT_MAX_PATH] = {};
    // A refused name leaves value empty rather than half filled.
    if (GetSwitchStrN(line, '&', value, sizeof value, "") == 0) value[0] = 0;
    // The caller's buffer holds 128 bytes: a longer name is refused (left
    // empty), never cut.
    if (palette_file) {
        const size_t length = std::strlen(value);
        if (length < 128) {
            std::memcpy(palette_file, value, length + 1);
        } else {
            palette_file[0] = 0;
        }
    }
}
