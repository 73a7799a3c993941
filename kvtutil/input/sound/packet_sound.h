// A sound track made of packets in a file (uncompressed, or coded for a
// PacketDecoder), delivered as PCM by sample frame from any position. Packet
// p's sound fills the frames from its time on up to the next packet's, padded
// with silence or cut to fit, so the track has the length its times give and
// reading from any position delivers exactly what reading from the start
// would have delivered there: decoders are primed with the packets before.
#pragma once

#include <memory>
#include <vector>

#include "../avi/avi_file.h"
#include "../source_state.h"
#include "pcm_convert.h"
#include "sound_decoder.h"

namespace fw::sound {

struct Packet {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint64_t time = 0;  // when its sound starts, in time units
};

struct PacketList {
    std::vector<Packet> packets;   // in time order
    uint64_t end_time = 0;         // when the last packet's sound ends
    uint32_t timescale = 0;        // time units per second
    uint64_t skip = 0;             // time units before the presented part
    uint64_t length = UINT64_MAX;  // time units presented
};

class PacketSound {
public:
    // Uncompressed packets of `layout` at `rate`.
    static std::unique_ptr<PacketSound> pcm(fw::input::FilePtr file, PacketList list,
                                            const CodedPcmLayout& layout, uint32_t rate);
    // Coded packets; the format comes from decoding the first ones (null when
    // they do not decode). `preroll`: packets decoded before the one wanted.
    static std::unique_ptr<PacketSound> coded(fw::input::FilePtr file, PacketList list,
                                              std::unique_ptr<PacketDecoder> decoder, uint32_t preroll);

    uint32_t rate() const { return rate_; }
    uint32_t bits() const { return bits_; }
    uint32_t channels() const { return channels_; }
    uint32_t frame_bytes() const { return bits_ / 8 * channels_; }
    uint64_t frames() const { return frames_; }
    uint64_t position() const { return position_; }
    uint32_t errors() const { return errors_; }

    void seek(uint64_t frame) { position_ = std::min(frame, frames_); }
    // Whole frames into out (at most `bytes`); returns the bytes written,
    // fewer than asked only at the end.
    size_t read(uint8_t* out, size_t bytes);

private:
    PacketSound(fw::input::FilePtr file, PacketList list);
    bool place_packets();
    bool load(size_t packet);
    bool decode_into(size_t packet, std::vector<uint8_t>& out);

    fw::input::FilePtr file_;
    fw::avi::FileBytes bytes_;
    PacketList list_;
    std::vector<uint64_t> starts_;  // each packet's first frame, and the end
    CodedPcmLayout layout_;
    bool is_pcm_ = false;
    std::unique_ptr<PacketDecoder> decoder_;
    uint32_t preroll_ = 0;
    uint32_t rate_ = 0, bits_ = 16, channels_ = 0;
    uint64_t first_ = 0, frames_ = 0, position_ = 0;
    uint32_t errors_ = 0;
    // The loaded packet's sound (it may be shorter than its place: silence follows).
    int64_t loaded_ = -1;
    std::vector<uint8_t> sound_, packet_;
    std::vector<int16_t> samples_;
};

}  // namespace fw::sound
