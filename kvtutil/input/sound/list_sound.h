// Lists and numbered sequences of sound files.
#pragma once

#include "sound_reader.h"

namespace fw::sound {

// True for the ".lst" and ".list" names that are list files.
bool is_sound_list_name(const std::string& name);

// Opens `name` as a list file or numbered sequence (not_mine when it is
// neither). Values of `wanted` left at 0 are taken from the first member.
ProbeResult open_sound_list(const std::string& name, const PcmLayout& wanted, MessageCallback callback,
                            SoundProbeOutcome& out);

}  // namespace fw::sound
