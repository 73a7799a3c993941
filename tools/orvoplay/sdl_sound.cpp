// SDL2 behind the player's sound device.
#include "sdl_sound.h"

#include <SDL.h>

#include <cstring>
#include <optional>
#include <span>

namespace fw::orvoplay {

// Doubles from 256 while the doubled block still fits in a fifteenth of the rate, and stops at
// 4096. At 44100 Hz, rate/15 is 2940, so 256→512→1024→2048 and then stops, since 4096 > 2940. At
// 8000 Hz the limit is 533, which gives 512.
uint32_t sound_block(uint32_t rate) {
    uint32_t block = 256;
    while (block < 4096 && block * 2 <= rate / 15) block *= 2;
    return block;
}

uint32_t sound_latency(const char* driver, uint32_t block) {
    // A null driver name falls through to one block of latency.
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0)) return 0;
    return block;
}

namespace {

class SdlSound final : public SoundDevice {
public:
    SdlSound(SoundQueue& queue, uint32_t rate, uint32_t channels)
        : queue_(queue), channels_(channels), rate_(rate) {}
    ~SdlSound() override {
        if (device_) SDL_CloseAudioDevice(device_);
    }
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    // `have.samples`, the block size SDL actually granted, not the one asked for, is what feeds
    // the clock's latency. On failure `error` is set and no clock exists.
    bool create(std::string& error) {
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(rate_);
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels_);
        want.samples = static_cast<Uint16>(sound_block(rate_));
        want.callback = &SdlSound::feed;
        want.userdata = this;
        // The format is taken as asked; SDL converts for the hardware.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            error = std::string("Can't open the sound device: ") + SDL_GetError();
            return false;
        }
        // The clock is made only after the device opened. The device starts paused, so feed(),
        // which uses clock_, cannot run before this.
        clock_.emplace(rate_, sound_latency(SDL_GetCurrentAudioDriver(), have.samples));
        return true;
    }

    void pause(bool paused) override {
        clock_->pause(paused);
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }
    SoundClock& clock() override { return *clock_; }
    const SoundClock& clock() const override { return *clock_; }

private:
    // Runs on SDL's audio thread. `len` is in bytes, so halving gives 16-bit samples, and dividing
    // by channels gives sample frames for the clock: 8192 bytes of stereo is 4096 samples, or 2048
    // frames. The queue fills the whole buffer, with silence if needed, so the clock always
    // advances by the full block.
    static void feed(void* self, Uint8* stream, int len) {
        auto* s = static_cast<SdlSound*>(self);
        const size_t samples = static_cast<size_t>(len) / 2;
        s->queue_.pull(std::span<int16_t>(reinterpret_cast<int16_t*>(stream), samples));
        s->clock_->consumed(static_cast<uint32_t>(samples / s->channels_));
    }

    SoundQueue& queue_;
    uint32_t channels_, rate_;
    SDL_AudioDeviceID device_ = 0;
    std::optional<SoundClock> clock_;
};

}  // namespace

std::unique_ptr<SoundDevice> SoundDevice::open(const SoundFormat& format, SoundQueue& queue,
                                               std::string& error) {
    auto device = std::make_unique<SdlSound>(queue, format.rate, format.channels);
    // On failure the unique_ptr destroys the half-made device, and the caller gets null with
    // `error` set.
    if (!device->create(error)) return nullptr;
    return device;
}

}  // namespace fw::orvoplay
