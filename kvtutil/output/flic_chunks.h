// The chunk coders of the flic writer. Each returns false (and leaves `out`
// meaningless) as soon as its data would reach `limit` bytes, so that the
// writer can fall back to the next form.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fw::output::flic {

using Bytes = std::vector<uint8_t>;

// Chunk types.
inline constexpr uint16_t kColour256 = 4, kWordDelta = 7, kByteDelta = 12, kByteRun = 15, kCopy = 16;

// Colour chunk data; `first` writes all 256 entries in one packet. Empty when
// nothing changed.
Bytes colour_data(std::span<const uint8_t, 768> palette, std::span<const uint8_t, 768> previous, bool first);

bool byte_run(std::span<const uint8_t> picture, uint32_t width, uint32_t height, size_t limit, Bytes& out);
bool byte_delta(std::span<const uint8_t> picture, std::span<const uint8_t> previous, uint32_t width,
                uint32_t height, size_t limit, Bytes& out);
bool word_delta(std::span<const uint8_t> picture, std::span<const uint8_t> previous, uint32_t width,
                uint32_t height, size_t limit, Bytes& out);

}  // namespace fw::output::flic
