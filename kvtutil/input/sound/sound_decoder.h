// Compressed sound packets to 16-bit PCM, through one adapter per library
// (aac_adapter.cpp: libfaad2; mpeg_audio_adapter.cpp: libmpg123), with
// nothing of the libraries' types visible here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fw::sound {

class PacketDecoder {
public:
    virtual ~PacketDecoder() = default;
    // Decodes one packet and appends its samples (16-bit, channels
    // interleaved, at most two channels) to `out`; false when the packet does
    // not decode. A decoder may hold samples back and give them with a later
    // packet.
    virtual bool decode(std::span<const uint8_t> packet, std::vector<int16_t>& out) = 0;
    // Forgets everything decoded so far (before decoding from another place).
    virtual bool restart() = 0;
    // The output format, known after the first packet that decoded.
    virtual uint32_t rate() const = 0;
    virtual uint32_t channels() const = 0;
};

// AAC from its decoder-specific information (AudioSpecificConfig); null when
// the library refuses it. More than two channels are mixed down to two.
std::unique_ptr<PacketDecoder> make_aac_decoder(std::span<const uint8_t> config);
// MPEG audio layers 1, 2 and 3 (MP2, MP3), one or more whole frames per packet.
std::unique_ptr<PacketDecoder> make_mpeg_audio_decoder();

}  // namespace fw::sound
