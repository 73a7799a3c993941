// The sound orvomix mixes in: a PCM WAVE file or a track of another Orvo
// movie, converted to the output format and handed to the mixer as it asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "options.h"
#include "orvo_sound.h"
#include "orvomake.h"
#include "pcm_convert.h"
#include "wav_reader.h"

namespace fw::orvomix {

// The sound of the new track, handed to the mixer as it asks for it.
struct Sound {
    tools::WavReader wav;
    tools::OrvoSoundReader orvo;
    tools::PcmSource* source = nullptr;  // whichever of the two is open
    std::optional<tools::PcmConverter> convert;
    bool loop = false;
    uint32_t frame_bytes = 0;
};

// Opens the sound input: a WAVE file, else an Orvo movie's track. Returns an
// empty text or what to tell the user.
std::string open_sound(const Options& o, Sound& sound);

// The mixer's fill callback; `user` is the Sound.
uint32_t fill_sound(OrvoMixProgress*, void* user, void* buffer, uint32_t bytes);

}  // namespace fw::orvomix
