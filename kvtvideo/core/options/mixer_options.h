// The mixer dialogs' settings and their option strings ("OrvoMix", "ZembMix").
#pragma once

#include <string>

namespace kvt::options {

struct MixerState {
    bool overwrite = false, loop = false;
    std::string level;        // Orvo: text, "4" when missing; Zembra: a number 0 to 99
    bool orvo_audio = false;  // Zembra only: "Use Orvo Audio compression"
    std::string track, frame_rate, start_frame, out_rate;
    int out_format = 0;  // 0 none, 1 8-bit/mono, 2 8-bit/stereo, 3 16-bit/mono, 4 16-bit/stereo
    std::string in_rate, start_ms, end_ms, in_track, skip;
    int treat_as = 0;  // 0 none, 1..5 the "Treat as" buttons
    bool operator==(const MixerState&) const = default;
};

inline constexpr char kZembraMixerDefaults[] = "/l104";

std::string write_orvo_mixer(const MixerState& s);
MixerState read_orvo_mixer(const std::string& options);

std::string write_zembra_mixer(const MixerState& s);
MixerState read_zembra_mixer(const std::string& options);

}  // namespace kvt::options
