// The frames of an MPEG-1 layer 3 stream as sound packets (no tag frames:
// lame -t), each 1152 sample frames long, for the tests of coded sound.
#pragma once

#include <cstdint>
#include <vector>

#include "kvtutil/input/sound/packet_sound.h"

namespace fwtest {

inline std::vector<fw::sound::Packet> mp3_frames(const std::vector<uint8_t>& b) {
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[4] = {44100, 48000, 32000, 0};
    std::vector<fw::sound::Packet> packets;
    for (size_t i = 0; i + 4 <= b.size();) {
        if (b[i] != 0xFF || (b[i + 1] & 0xFE) != 0xFA) {
            ++i;
            continue;
        }
        const int rate = rates[(b[i + 2] >> 2) & 3], bitrate = kbps[b[i + 2] >> 4];
        if (!rate || !bitrate) break;
        const size_t n = size_t(144000) * bitrate / rate + ((b[i + 2] >> 1) & 1);
        if (n > b.size() - i) break;
        packets.push_back({i, static_cast<uint32_t>(n), packets.size() * 1152});
        i += n;
    }
    return packets;
}

}  // namespace fwtest
