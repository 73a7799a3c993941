// The one place where input kinds are registered. Probes run in this order;
// the first that recognises the file decides its kind. A new reader adds its
// probe here and nothing else changes. Programs carry no extension here, so
// their probe takes the name as given.
#include "probes.h"

namespace fw::input {

namespace {

// Readers still to come take these places: sound files (".wav") first;
// QuickTime with alpha (".mov", alpha wanted) after TGA; sound-only inputs
// after GIF.
constexpr ProbeEntry kProbes[] = {
    {nullptr, probe_flic}, {".zmb", probe_zembra}, {".orv", probe_orvo}, {".y4m", probe_y4m},
    {nullptr, probe_program_file}, {".rla", probe_rla},
    {".bmp", probe_bmp},   {".pcx", probe_pcx}, {".tga", probe_tga},
    {".png", probe_png},   {".avi", probe_avi}, {".tif", probe_tif}, {".jpg", probe_jpeg},
    {".mov", probe_quicktime}, {".gif", probe_gif},   {".raw", probe_raw},
};

}  // namespace

std::span<const ProbeEntry> probes() { return kProbes; }

}  // namespace fw::input
