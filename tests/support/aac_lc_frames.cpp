#include "aac_lc_frames.h"

namespace fwtest {

namespace {

class Bits {
public:
    void put(uint32_t value, uint32_t count) {
        for (uint32_t i = count; i-- > 0;) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used_ % 8));
            ++used_;
        }
    }
    std::vector<uint8_t> bytes() const { return bytes_; }  // the last byte zero-padded

private:
    std::vector<uint8_t> bytes_;
    uint64_t used_ = 0;
};

constexpr uint32_t kSingleChannel = 0, kChannelPair = 1, kEnd = 7;
constexpr uint32_t kNoiseCodebook = 13;
constexpr uint32_t kGlobalGain = 100;

// ics_info of a long window with `bands` scalefactor bands coded.
void long_window_info(Bits& b, uint32_t bands) {
    b.put(0, 1);      // reserved
    b.put(0, 2);      // ONLY_LONG_SEQUENCE
    b.put(0, 1);      // sine window
    b.put(bands, 6);  // max_sfb
    b.put(0, 1);      // no prediction
}

// The tools that follow the scalefactors, all absent.
void no_tools(Bits& b) {
    b.put(0, 1);  // pulse data
    b.put(0, 1);  // temporal noise shaping
    b.put(0, 1);  // gain control
}

void silent_channel(Bits& b) {
    b.put(kGlobalGain, 8);
    long_window_info(b, 0);  // no bands: no sections, scalefactors or spectrum
    no_tools(b);
}

}  // namespace

std::vector<uint8_t> aac_lc_config(uint32_t frequency_index, uint32_t channels) {
    Bits b;
    b.put(2, 5);  // AAC LC
    b.put(frequency_index, 4);
    b.put(channels, 4);
    b.put(0, 3);  // 1024-sample frames, no core coder, no extension
    return b.bytes();
}

std::vector<uint8_t> aac_silent_block(uint32_t channels) {
    Bits b;
    b.put(channels == 2 ? kChannelPair : kSingleChannel, 3);
    b.put(0, 4);                     // element instance tag
    if (channels == 2) b.put(0, 1);  // no common window
    silent_channel(b);
    if (channels == 2) silent_channel(b);
    b.put(kEnd, 3);
    return b.bytes();
}

std::vector<uint8_t> aac_noise_block(int32_t energy) {
    Bits b;
    b.put(kSingleChannel, 3);
    b.put(0, 4);
    b.put(kGlobalGain, 8);
    long_window_info(b, 1);
    b.put(kNoiseCodebook, 4);  // one section: band 0, noise
    b.put(1, 5);
    // The first noise energy is sent as 9 bits offset by 256 from the global
    // gain less 90.
    b.put(static_cast<uint32_t>(256 + energy), 9);
    no_tools(b);
    b.put(kEnd, 3);
    return b.bytes();
}

}  // namespace fwtest
