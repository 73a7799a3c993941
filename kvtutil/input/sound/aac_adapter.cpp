// AAC through libfaad2 behind PacketDecoder.
#include <neaacdec.h>

#include <algorithm>
#include <vector>

#include "sound_decoder.h"

namespace fw::sound {

namespace {

class AacDecoder final : public PacketDecoder {
public:
    // The configuration is copied so that restart can pass it to the library again at any time.
    explicit AacDecoder(std::span<const uint8_t> config) : config_(config.begin(), config.end()) {}
    ~AacDecoder() override { close(); }

    bool restart() override {
        close();
        handle_ = NeAACDecOpen();
        if (!handle_) return false;
        NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(handle_);
        c->outputFormat = FAAD_FMT_16BIT;
        // downMatrix asks libfaad2 to mix multichannel streams down to stereo.
        c->downMatrix = 1;
        NeAACDecSetConfiguration(handle_, c);
        unsigned long rate = 0;
        unsigned char channels = 0;
        // The rate and channels found here are not kept; the first decoded frame sets them.
        if (NeAACDecInit2(handle_, config_.data(), static_cast<unsigned long>(config_.size()), &rate,
                          &channels) < 0) {
            close();
            return false;
        }
        return true;
    }

    bool decode(std::span<const uint8_t> packet, std::vector<int16_t>& out) override {
        // A decoder whose restart failed tries again on each packet. Empty packets and packets
        // over 1 MiB are refused.
        if ((!handle_ && !restart()) || packet.empty() || packet.size() > (1u << 20)) return false;
        NeAACDecFrameInfo info{};
        const auto* samples = static_cast<const int16_t*>(
            NeAACDecDecode(handle_, &info, const_cast<unsigned char*>(packet.data()),
                           static_cast<unsigned long>(packet.size())));
        // A packet that decodes without error to no samples counts as success and adds nothing. An
        // error, or a frame with zero channels or zero rate, is a failure.
        if (info.error || !samples || info.channels == 0 || info.samplerate == 0)
            return info.error == 0 && !samples;
        if (rate_ == 0)
            rate_ = static_cast<uint32_t>(info.samplerate), channels_ = std::min<uint32_t>(info.channels, 2);
        // Whatever the stream later claims, samples keep the first format.
        const size_t frames = info.samples / info.channels;
        // info.samples counts every channel, so 2048 samples of stereo give 1024 frames. Mono
        // input is doubled for stereo output, and beyond two channels only the first two are kept.
        for (size_t f = 0; f < frames; ++f) {
            const int16_t* s = samples + f * info.channels;
            out.push_back(s[0]);
            if (channels_ == 2) out.push_back(info.channels > 1 ? s[1] : s[0]);
        }
        return true;
    }
    uint32_t rate() const override { return rate_; }
    uint32_t channels() const override { return channels_; }

private:
    void close() {
        if (handle_) NeAACDecClose(handle_);
        handle_ = nullptr;
    }
    std::vector<unsigned char> config_;
    NeAACDecHandle handle_ = nullptr;
    uint32_t rate_ = 0, channels_ = 0;
};

}  // namespace

std::unique_ptr<PacketDecoder> make_aac_decoder(std::span<const uint8_t> config) {
    if (config.size() < 2) return nullptr;
    auto d = std::make_unique<AacDecoder>(config);
    return d->restart() ? std::move(d) : nullptr;
}

}  // namespace fw::sound
