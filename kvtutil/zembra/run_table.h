// Block run lengths of the Zembra picture bitstream, indexed by bits 2-7 of a
// type word.
#pragma once

#include <array>
#include <cstdint>

namespace fw::zembra {

extern const std::array<uint16_t, 64> kRunLengths;

}  // namespace fw::zembra
