// orvoconv's conversions: an Orvo movie's pictures to Y4M or raw frames, or
// one of its sound tracks to a WAVE file, written through a published output.
#pragma once

#include <cstdint>
#include <string>

#include "common/format/publish_file.h"
#include "output_file.h"
#include "sound_switches.h"

namespace fw::orvoconv {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Options {
    std::string in, out;
    uint32_t track = 1;
    bool track_given = false;
    bool overwrite = false;
    bool no_pictures = false;  // /v: only sound wanted
    SoundSwitches sound;       // for a .wav output
};

// Converts as the output's name says (.y4m, .bgra, .wav, "-" or a pipe or
// device); reports failures through the status services. Returns an exit code.
int convert(const Options& o);

// The sound track o.track of o.in as a WAVE file: an Orvo movie's track as
// decoded; any other input, or with sound switches, through a sound source.
int convert_sound(const Options& o);
int convert_sound_source(const Options& o);
int convert_orvo_track(const Options& o);

// Shared by the conversions: report a failure (naming a file), the reader's or
// the system's reason for an input it refused, and opening the output so that
// the input is neither the output nor at its temporary name.
int fail(const std::string& what, const std::string& name);
int fail(const std::string& what);
std::string reader_failure(const std::string& in);
std::string open_output(tools::OutputFile& out, const Options& o, OutputUse use);

}  // namespace fw::orvoconv
