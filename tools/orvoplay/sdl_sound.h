// The player's sound device on SDL2: it pulls 16-bit samples from a sound
// queue and drives the sound clock with what it takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "clock.h"
#include "movie.h"
#include "sound_queue.h"

namespace fw::orvoplay {

// The sound device, pulling from a queue; its clock counts what it took.
// It starts paused.
class SoundDevice {
public:
    static std::unique_ptr<SoundDevice> open(const SoundFormat& format, SoundQueue& queue,
                                             std::string& error);
    virtual ~SoundDevice() = default;
    virtual void pause(bool paused) = 0;
    virtual SoundClock& clock() = 0;
    virtual const SoundClock& clock() const = 0;
};

// Sample frames the device takes at a time: a power of two of at most about
// 67 ms (2048 at 32000 to 61439 Hz), 256 to 4096. Few wake-ups of the sound thread,
// and little sound ahead needed in the queue.
uint32_t sound_block(uint32_t rate);

// Samples the system's sound layer holds after the device took them: none
// for the dummy and disk drivers, one device block otherwise.
uint32_t sound_latency(const char* driver, uint32_t block);

}  // namespace fw::orvoplay
