// The sound orvomix mixes in: any input a sound source reads (a WAVE or
// headerless PCM file, the sound of an Orvo, Zembra or AVI movie, a list),
// delivered as 16-bit samples in the track's format as the mixer asks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kvt_sound.h"
#include "options.h"
#include "orvomake.h"

namespace fw::orvomix {

struct SoundCloser {
    void operator()(SoundSource* s) const { SFileClose(s); }
};

// The sound of the new track, handed to the mixer as it asks for it.
struct Sound {
    std::unique_ptr<SoundSource, SoundCloser> source;
    bool loop = false;
};

// Opens the sound input. Returns an empty text or what to tell the user.
std::string open_sound(const Options& o, Sound& sound);

// The last error the sound source reported (also while mixing).
const std::string& last_sound_error();

// The mixer's fill callback; `user` is the Sound.
uint32_t fill_sound(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes);

}  // namespace fw::orvomix
