// The sixteen fixed prefix-code tables of the plane bitstream.
#pragma once

#include <cstdint>

namespace fw {

inline constexpr int kHuffTables = 16;
inline constexpr int kHuffMaxLen = 7;  // longest code of any table

// Code k of table t is the low kHuffLen[t][k] bits of kHuffCode[t][k], sent
// least significant bit first. Every table is a complete prefix code.
extern const uint8_t kHuffLen[kHuffTables][16];
extern const uint8_t kHuffCode[kHuffTables][16];

}  // namespace fw
