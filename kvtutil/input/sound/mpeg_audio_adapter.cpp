// MPEG audio (layers 1 to 3) through libmpg123 behind PacketDecoder: packets
// are fed to the library's stream reader, and whatever it decodes comes out
// as 16-bit samples.
#include <mpg123.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "sound_decoder.h"

namespace fw::sound {

namespace {

bool library_ready() {
    // Needed once by old versions of the library; harmless with new ones.
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

class MpegAudioDecoder final : public PacketDecoder {
public:
    ~MpegAudioDecoder() override { close(); }

    bool restart() override {
        close();
        if (!library_ready()) return false;
        int error = 0;
        handle_ = mpg123_new(nullptr, &error);
        if (!handle_) return false;
        // Quiet, no gapless trimming (the packets' times place the samples),
        // any rate, 16-bit signed output.
        mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET, 0);
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open_feed(handle_) != MPG123_OK) {
            close();
            return false;
        }
        return true;
    }

    bool decode(std::span<const uint8_t> packet, std::vector<int16_t>& out) override {
        if ((!handle_ && !restart()) || packet.empty() || packet.size() > (1u << 20)) return false;
        if (mpg123_feed(handle_, packet.data(), packet.size()) != MPG123_OK) return false;
        std::array<unsigned char, 16384> buffer;
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(handle_, buffer.data(), buffer.size(), &done);
            if (r == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(handle_, &rate, &channels, &encoding);
                if (rate_ == 0) rate_ = static_cast<uint32_t>(rate), channels_ = channels >= 2 ? 2 : 1;
                stream_channels_ = channels;
                continue;
            }
            append(buffer.data(), done, out);
            if (r == MPG123_NEED_MORE) return true;
            if (r != MPG123_OK) return false;
        }
    }
    uint32_t rate() const override { return rate_; }
    uint32_t channels() const override { return channels_; }

private:
    // Samples in the stream's channels become the first format's channels.
    void append(const unsigned char* bytes, size_t n, std::vector<int16_t>& out) const {
        if (stream_channels_ <= 0 || channels_ == 0) return;
        const size_t frame = size_t(stream_channels_) * 2;
        for (size_t i = 0; i + frame <= n; i += frame) {
            int16_t l, r;
            std::memcpy(&l, bytes + i, 2);
            std::memcpy(&r, bytes + i + (stream_channels_ > 1 ? 2 : 0), 2);
            out.push_back(l);
            if (channels_ == 2) out.push_back(r);
        }
    }
    void close() {
        if (handle_) mpg123_delete(handle_);
        handle_ = nullptr;
    }
    mpg123_handle* handle_ = nullptr;
    uint32_t rate_ = 0, channels_ = 0;
    int stream_channels_ = 0;
};

}  // namespace

std::unique_ptr<PacketDecoder> make_mpeg_audio_decoder() {
    auto d = std::make_unique<MpegAudioDecoder>();
    return d->restart() ? std::move(d) : nullptr;
}

}  // namespace fw::sound
