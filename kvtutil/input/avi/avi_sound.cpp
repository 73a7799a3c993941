// The sound streams of AVI movies: PCM chunks converted, MP3 and MP2 chunks
// decoded, each chunk placed at its time in the stream (PCM: by its bytes;
// coded: by the stream's block timing, or by its bytes at the average rate).
#include "avi_sound.h"

#include <algorithm>

#include "../sound/packet_sound.h"
#include "avi_file.h"

namespace fw::avi {

namespace {

constexpr uint32_t kBufferBytes = 65536;
constexpr uint32_t kPcm = 1, kFloat = 3, kMpeg = 0x50, kMp3 = 0x55, kExtensible = 0xFFFE;
constexpr uint32_t kMpegPreroll = 10;

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

struct WaveFormat {
    uint32_t tag = 0, channels = 0, rate = 0, bytes_per_second = 0, block = 0, bits = 0;
};

bool parse_wave_format(const std::vector<uint8_t>& f, WaveFormat& w) {
    if (f.size() < 14) return false;
    w.tag = le16(&f[0]), w.channels = le16(&f[2]), w.rate = le32(&f[4]);
    w.bytes_per_second = le32(&f[8]), w.block = le16(&f[12]);
    w.bits = f.size() >= 16 ? le16(&f[14]) : 0;
    // The extensible form names its kind in the first two bytes of its GUID.
    if (w.tag == kExtensible && f.size() >= 26) w.tag = le16(&f[24]);
    return w.channels > 0 && w.rate > 0 && w.rate <= 1000000;
}

class AviSoundStream final : public AviSound {
public:
    AviSoundStream(std::unique_ptr<fw::sound::PacketSound> sound, uint32_t num, uint32_t den)
        : sound_(std::move(sound)), num_(num), den_(den) {
        format_.rate = sound_->rate(), format_.bits = sound_->bits(), format_.channels = sound_->channels();
    }
    const SoundFormat& format() const override { return format_; }
    uint64_t sample_frames() const override { return sound_->frames(); }
    uint32_t frame_rate_num() const override { return num_; }
    uint32_t frame_rate_den() const override { return den_; }
    void seek(uint64_t frame) override { sound_->seek(frame); }
    size_t read(std::span<uint8_t> out) override { return sound_->read(out.data(), out.size()); }
    uint32_t errors() const override { return sound_->errors(); }

private:
    std::unique_ptr<fw::sound::PacketSound> sound_;
    SoundFormat format_;
    uint32_t num_, den_;
};

// Chunks with their times: PCM counts bytes; coded streams with a block
// timing (scale and rate, one block per chunk) count blocks, the others
// bytes at the average rate.
fw::sound::PacketList packets(const Stream& s, const WaveFormat& w, bool coded) {
    fw::sound::PacketList list;
    const bool blocks = coded && s.scale > 0 && s.rate > 0 && w.block > 0 && s.scale >= w.block / 4;
    if (!coded) {
        list.timescale = w.rate;
    } else if (blocks) {
        list.timescale = s.rate;
    } else {
        list.timescale = w.bytes_per_second;
    }
    uint64_t t = 0;
    for (const IndexEntry& e : s.index) {
        if (e.size == 0) continue;
        list.packets.push_back({e.offset, e.size, t});
        t += blocks ? s.scale : coded ? e.size : e.size / std::max<uint32_t>(w.block, 1);
    }
    list.end_time = t;
    return list;
}

}  // namespace

std::unique_ptr<AviSound> AviSound::open(const std::string& name, uint32_t track) {
    fw::input::FilePtr file(KVTFileOpen(kBufferBytes, name.c_str(), KVTFILE_READ));
    if (!file) return nullptr;
    FileBytes bytes(file.get());
    AviFile avi;
    if (!parse_avi(bytes, avi)) return nullptr;
    const Stream* sound = nullptr;
    const Stream* video = nullptr;
    uint32_t seen = 0;
    for (const Stream& s : avi.streams) {
        if (s.type == fourcc("auds") && ++seen == std::max<uint32_t>(track, 1)) sound = &s;
        if (s.type == fourcc("vids") && !video) video = &s;
    }
    WaveFormat w;
    if (!sound || !parse_wave_format(sound->format, w)) return nullptr;
    std::unique_ptr<fw::sound::PacketSound> pcm;
    if (w.tag == kPcm || w.tag == kFloat) {
        fw::sound::CodedPcmLayout l;
        l.bits = w.bits, l.channels = w.channels, l.is_float = w.tag == kFloat, l.is_signed = w.bits != 8;
        if (w.block != l.frame_bytes()) return nullptr;
        pcm = fw::sound::PacketSound::pcm(std::move(file), packets(*sound, w, false), l, w.rate);
    } else if ((w.tag == kMp3 || w.tag == kMpeg) && w.bytes_per_second > 0) {
        pcm = fw::sound::PacketSound::coded(std::move(file), packets(*sound, w, true),
                                            fw::sound::make_mpeg_audio_decoder(), kMpegPreroll);
    }
    if (!pcm) return nullptr;
    uint32_t num = 0, den = 0;
    if (video && video->rate && video->scale) {
        num = video->rate, den = video->scale;
    } else if (video && avi.micro_seconds_per_frame) {
        num = 1000000, den = avi.micro_seconds_per_frame;
    }
    return std::make_unique<AviSoundStream>(std::move(pcm), num, den);
}

}  // namespace fw::avi
