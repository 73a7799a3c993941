// Recognising an input: every reader registers one probe (a default
// extension and an open function) in the table of probes.cpp, in the order in
// which the kinds are tried.
#pragma once

#include <span>
#include <string>

#include "source_state.h"

namespace fw::input {

struct Probe {
    FrameSource& fs;
    FrameSourceState& state;
    const char* caller_name;  // the name as the caller gave it
    std::string candidate;    // the caller's name, with the default extension when it had none
    bool has_extension = false;
};

// A probe that recognises its kind opens the reader, installs it in the state
// and fills the record: kind, type name, source size, depth, source rate,
// frame count, sound and alpha. Otherwise it returns false and leaves the
// record as it was.
struct ProbeEntry {
    const char* default_extension;  // null: the name as given
    bool (*open)(Probe& probe);
};

std::span<const ProbeEntry> probes();

bool probe_flic(Probe& p);
bool probe_zembra(Probe& p);
bool probe_orvo(Probe& p);
bool probe_y4m(Probe& p);
bool probe_program_file(Probe& p);
bool probe_rla(Probe& p);
bool probe_bmp(Probe& p);
bool probe_pcx(Probe& p);
bool probe_tga(Probe& p);
bool probe_png(Probe& p);
bool probe_avi(Probe& p);
bool probe_tif(Probe& p);
bool probe_jpeg(Probe& p);
bool probe_quicktime(Probe& p);
bool probe_gif(Probe& p);
bool probe_raw(Probe& p);
bool probe_wave_file(Probe& p);
bool probe_sound_only(Probe& p);

// Opens a Zembra movie from `fd` (positioned at its first byte; the reader
// owns it once this succeeds, the caller keeps it when it fails), or by the
// candidate name when fd < 0.
bool open_zembra(Probe& p, int fd);

// Opens an Orvo movie from `fd` (positioned at its first byte; the reader
// owns it from then on, also on failure), or by the candidate name when fd < 0.
bool open_orvo(Probe& p, int fd);

// Opens the program file of "program|offset", or a program ending in the
// movie trailer, positioned at its movie; -1 when the name names no movie in
// a program. The caller owns the descriptor.
int open_program_movie(const std::string& name, std::string& program, uint64_t& offset, uint64_t& size);

// True when the name names a movie inside a program file ("name|offset").
bool is_program_file_name(const char* name);

}  // namespace fw::input
