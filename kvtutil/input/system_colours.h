// The 20 reserved system colours: palette entries 0..9 and 246..255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fw::input {

// Ten red, green, blue triples for palette entries 0 to 9.
inline constexpr uint8_t kSystemLow[30] = {0,   0,   0,   128, 0,   0,   0,   128, 0,   128,
                                           128, 0,   0,   0,   128, 128, 0,   128, 0,   128,
                                           128, 192, 192, 192, 192, 220, 192, 166, 202, 240};
// Ten red, green, blue triples for palette entries 246 to 255.
inline constexpr uint8_t kSystemHigh[30] = {255, 251, 240, 160, 160, 164, 128, 128, 128, 255,
                                            0,   0,   0,   255, 0,   255, 255, 0,   0,   0,
                                            255, 255, 0,   255, 0,   255, 255, 255, 255, 255};

inline constexpr size_t kFirstSystemHigh = 246;  // palette entry of kSystemHigh's first colour

// palette must hold 768 bytes, since the high block starts at byte 246 * 3 = 738 and ends at 768.
// Entries 10 to 245 are left untouched.
inline void put_system_colours(uint8_t* palette) {
    std::memcpy(palette, kSystemLow, sizeof kSystemLow);
    std::memcpy(palette + kFirstSystemHigh * 3, kSystemHigh, sizeof kSystemHigh);
}

}  // namespace fw::input
