// The one place where input kinds are registered. Probes run in this order;
// the first that recognises the file decides its kind. A new reader adds its
// probe here and nothing else changes. Programs carry no extension here, so
// their probe takes the name as given.
#include "probes.h"

namespace fw::input {

namespace {

// A reader still to come takes this place: QuickTime with alpha (".mov",
// alpha wanted) after TGA. WAVE files are known by their first bytes and
// opened as sound-only inputs at once; any other sound a sound source reads
// is tried after GIF.
constexpr ProbeEntry kProbes[] = {
    {".wav", probe_wave_file}, {nullptr, probe_flic},       {".zmb", probe_zembra},
    {".orv", probe_orvo},      {".y4m", probe_y4m},         {nullptr, probe_program_file},
    {".rla", probe_rla},       {".bmp", probe_bmp},         {".pcx", probe_pcx},
    {".tga", probe_tga},       {".png", probe_png},         {".avi", probe_avi},
    {".tif", probe_tif},       {".jpg", probe_jpeg},        {".mov", probe_quicktime},
    {".gif", probe_gif},       {nullptr, probe_sound_only}, {".raw", probe_raw},
};

}  // namespace

std::span<const ProbeEntry> probes() { return kProbes; }

}  // namespace fw::input
