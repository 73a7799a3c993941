// Compressed sound chunk of Zembra movies: delta-coded PCM with its own byte
// trees.
#pragma once

#include <cstdint>
#include <span>

namespace fw::zembra {

// Decodes the chunk data after the unpacked count into dest, which holds
// unpacked bytes. Returns the bytes written: unpacked, or fewer when the
// chunk carries no samples or its bits run out.
uint32_t decode_delta_sound(std::span<const uint8_t> bits, uint32_t unpacked, uint8_t* dest);

}  // namespace fw::zembra
