/*
 * Places each packet of a track on a timeline of sample frames and serves PCM from any frame. The
 * factories settle rate, bits and channels first, then place_packets turns packet sizes (PCM) or
 * packet times (coded) into starts_. read finds the packet holding the current frame by binary
 * search on starts_, and load decodes it into sound_. When sound_ is shorter than the packet's
 * place, the rest is filled with silence.
 */
#include "packet_sound.h"

#include <algorithm>
#include <cstring>

namespace fw::sound {

namespace {

// decode_into refuses a larger packet before any buffer is sized for it.
constexpr uint32_t kMaxPacketBytes = 1 << 22;
// A coded packet never holds more than this many frames, nor more than a few
// hundred per byte: a damaged time table cannot make hours of silence.
constexpr uint64_t kMaxCodedFrames = 16384, kMaxFramesPerByte = 512;

uint64_t scale(uint64_t t, uint32_t rate, uint32_t timescale) {
    // The 128-bit product keeps t * rate from overflowing before the division, which truncates.
    // For example, t 90000 at timescale 90000 and rate 44100 gives 44100. Callers run only after
    // place_packets has refused a zero timescale.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(t) * rate / timescale);
}

}  // namespace

PacketSound::PacketSound(fw::input::FilePtr file, PacketList list)
    : file_(std::move(file)), bytes_(file_.get()), list_(std::move(list)) {}

std::unique_ptr<PacketSound> PacketSound::pcm(fw::input::FilePtr file, PacketList list,
                                              const CodedPcmLayout& layout, uint32_t rate) {
    // Rates above one million frames per second are refused, as in coded.
    if (!layout.valid() || rate == 0 || rate > 1000000) return nullptr;
    std::unique_ptr<PacketSound> s(new PacketSound(std::move(file), std::move(list)));
    s->layout_ = layout, s->is_pcm_ = true;
    s->rate_ = rate, s->bits_ = layout.out_bits(), s->channels_ = layout.out_channels();
    // Fails on an empty list, a zero timescale or no presented frame.
    return s->place_packets() ? std::move(s) : nullptr;
}

std::unique_ptr<PacketSound> PacketSound::coded(fw::input::FilePtr file, PacketList list,
                                                std::unique_ptr<PacketDecoder> decoder, uint32_t preroll) {
    if (!decoder) return nullptr;
    std::unique_ptr<PacketSound> s(new PacketSound(std::move(file), std::move(list)));
    s->decoder_ = std::move(decoder), s->preroll_ = preroll;
    // The format is what the first packets decode to.
    std::vector<uint8_t> ignored;
    // Decodes at most preroll + 1 packets, stopping once the decoder reports a rate. Any packet
    // that fails to decode here refuses the whole track.
    for (size_t p = 0; p < s->list_.packets.size() && p <= preroll && s->decoder_->rate() == 0; ++p)
        if (!s->decode_into(p, ignored)) return nullptr;
    // The restart drops the probing state, so the first load begins clean; loaded_ is still -1 at
    // this point.
    if (s->decoder_->rate() == 0 || s->decoder_->rate() > 1000000 || !s->decoder_->restart()) return nullptr;
    // Bits are fixed at 16 because decode_into writes the decoder's int16 samples as two bytes
    // each.
    s->rate_ = s->decoder_->rate(), s->channels_ = s->decoder_->channels(), s->bits_ = 16;
    return s->place_packets() ? std::move(s) : nullptr;
}

bool PacketSound::place_packets() {
    const auto& packets = list_.packets;
    if (packets.empty() || list_.timescale == 0) return false;
    starts_.resize(packets.size() + 1);
    uint64_t at = 0;
    for (size_t p = 0; p < packets.size(); ++p) {
        starts_[p] = at;
        uint64_t frames;
        if (is_pcm_) {
            // Bytes left over after the last whole frame are not counted.
            frames = packets[p].size / layout_.frame_bytes();
        } else {
            const uint64_t next = p + 1 < packets.size() ? packets[p + 1].time : list_.end_time;
            const uint64_t from = scale(packets[p].time, rate_, list_.timescale);
            // The max keeps a time earlier than the packet's own from making to - from wrap; such
            // a packet gets no frames. For example, times 0 and 1024 at timescale and rate 44100
            // give 1024 frames, but a 1-byte packet is capped at 512.
            const uint64_t to = scale(std::max(next, packets[p].time), rate_, list_.timescale);
            frames = std::min({to - from, kMaxCodedFrames, kMaxFramesPerByte * packets[p].size});
        }
        at += frames;
    }
    starts_.back() = at;
    // The skip cannot place the first presented frame past the end.
    first_ = std::min(scale(list_.skip, rate_, list_.timescale), at);
    const uint64_t length =
        list_.length == UINT64_MAX ? UINT64_MAX : scale(list_.length, rate_, list_.timescale);
    // A length of UINT64_MAX leaves the end unlimited.
    frames_ = std::min(at - first_, length);
    return frames_ > 0;
}

bool PacketSound::decode_into(size_t p, std::vector<uint8_t>& out) {
    out.clear();
    const Packet& k = list_.packets[p];
    if (k.size > kMaxPacketBytes) return false;
    packet_.resize(k.size);
    if (!bytes_.read(k.offset, packet_.data(), k.size)) return false;
    if (is_pcm_) {
        // Output is sized per whole input frame. For example, 600 bytes of 24-bit stereo is 100
        // frames, giving 400 bytes out.
        out.resize(size_t{k.size} / layout_.frame_bytes() * layout_.out_frame_bytes());
        convert_pcm(layout_, packet_, out.data());
        return true;
    }
    samples_.clear();
    if (!decoder_->decode(packet_, samples_)) return false;
    out.resize(samples_.size() * 2);
    for (size_t i = 0; i < samples_.size(); ++i) {
        // Low byte first: 16-bit little-endian, matching bits_.
        out[2 * i] = static_cast<uint8_t>(samples_[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>((samples_[i] >> 8) & 0xFF);
    }
    return true;
}

// Makes `p` the loaded packet. A decoder that did not just decode the packet
// before starts afresh `preroll` packets earlier.
bool PacketSound::load(size_t p) {
    // Reading on within the same packet reuses sound_ without decoding it again.
    if (loaded_ == static_cast<int64_t>(p)) return true;
    // A coded decoder continues without a restart only when p directly follows the loaded packet.
    // Failures while priming are ignored.
    if (!is_pcm_ && loaded_ + 1 != static_cast<int64_t>(p)) {
        decoder_->restart();
        std::vector<uint8_t> ignored;
        for (size_t q = p > preroll_ ? p - preroll_ : 0; q < p; ++q) decode_into(q, ignored);
    }
    // loaded_ is set before decoding, so a failed packet is not decoded again on each read; its
    // empty sound_ reads as silence.
    loaded_ = static_cast<int64_t>(p);
    if (decode_into(p, sound_)) return true;
    sound_.clear();
    ++errors_;
    return false;
}

size_t PacketSound::read(uint8_t* out, size_t bytes) {
    const uint32_t fb = frame_bytes();
    size_t written = 0;
    // Stops when less than one whole frame of room is left.
    while (bytes - written >= fb && position_ < frames_) {
        const uint64_t frame = first_ + position_;
        const size_t p =
            static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), frame) - starts_.begin()) -
            1;
        load(p);
        // From this frame to the end of the packet's place (or of what was asked).
        const uint64_t in_packet = frame - starts_[p];
        const uint64_t end = std::min(starts_[p + 1], first_ + frames_);
        const uint64_t n = std::min<uint64_t>(end - frame, (bytes - written) / fb);
        const uint64_t have = sound_.size() / fb;
        // Sound shorter than its place leaves n - copied frames of silence. Longer sound is cut
        // where the place ends.
        const uint64_t copied = in_packet < have ? std::min(n, have - in_packet) : 0;
        if (copied) std::memcpy(out + written, sound_.data() + in_packet * fb, copied * fb);
        // Silence is 0x80 for 8-bit unsigned output and 0 for 16-bit signed output.
        std::memset(out + written + copied * fb, bits_ == 8 ? 0x80 : 0, (n - copied) * fb);
        written += n * fb;
        position_ += n;
    }
    return written;
}

}  // namespace fw::sound
