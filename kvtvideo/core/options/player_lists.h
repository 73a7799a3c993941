// The entries of the player dialogs' drop-down lists, in list order: the
// option strings store their indexes.
#pragma once

#include <array>

namespace kvt::options {

// Drop-down entries for the Orvo and Zembra player dialogs. The index of an entry is what the
// option strings store. The readers in player_options.cpp check each stored index against these
// array sizes and use entry 0 when it is out of range, so the order here must not change. Entry 0
// of the mode list keeps the window; any other mode is written to /d together with the depth.
inline constexpr std::array<const char*, 14> kOrvoFullScreen{
    "Don't switch to full screen.", "320x200 full screen.",  "320x240 full screen.", "320x400 full screen.",
    "400x300 full screen.",         "480x360 full screen.",  "512x384 full screen.", "640x400 full screen.",
    "640x480 full screen.",         "800x600 full screen.",  "960x720 full screen.", "1024x768 full screen.",
    "1152x852 full screen.",        "1280x1024 full screen."};

// Depth index, stored as the hundreds of /d. The list order (16, 24, 32, 8, ...) is the stored
// order, not a rising one.
inline constexpr std::array<const char*, 7> kOrvoDepths{"at 16-bits",
                                                        "at 24-bits",
                                                        "at 32-bits",
                                                        "at 8-bits",
                                                        "at least high-color (16, 32, then 24)",
                                                        "try true-color (32, 24, then 16)",
                                                        "only true-color (32, then 24)"};

// Index written as /b.
inline constexpr std::array<const char*, 11> kOrvoBlitting{
    "Choose blitting style automatically.",
    "DirectDraw to primary surface (best quality, very fast)",
    "DIB Section (best quality, most compatible)",
    "DirectDraw YV12 overlay",
    "DirectDraw YUY2 overlay",
    "DirectDraw UYVY overlay",
    "DirectDraw YV12 off-screen",
    "DirectDraw YUY2 off-screen",
    "DirectDraw UYVY off-screen",
    "DirectDraw RGB video memory off-screen",
    "DirectDraw RGB system memory off-screen"};

// Index stored in the low digits of /a, beneath the planes digits added by the writer.
inline constexpr std::array<const char*, 8> kOrvoScaling{"As file was compressed",
                                                         "2x height doubled",
                                                         "2x height interlaced",
                                                         "2x width doubled",
                                                         "2x width and height doubled",
                                                         "2x width and height interlaced",
                                                         "1x interlaced for slow machines",
                                                         "Force no scaling"};

// Entry 1 adds 100 to /a, entry 2 adds 1000, and entry 3 adds both.
inline constexpr std::array<const char*, 4> kOrvoPlanes{"use full color if possible",
                                                        "force grayscale (faster)", "swap alpha for Y plane",
                                                        "show alpha plane only"};

// Index written as /d for the Zembra player.
inline constexpr std::array<const char*, 5> kZembraResolutions{"Current", "640x400", "640x480", "800x600",
                                                               "1024x768"};
// Index kept in the low 7 bits of /v.
inline constexpr std::array<const char*, 5> kZembraBlitting{
    "Choose automatically", "320x240 DispDIB", "320x200 DispDIB", "Standard DIBs", "DIBSection or WinG"};
// Index written as /r.
inline constexpr std::array<const char*, 3> kZembraPalette{"Remap if necessary", "Remap to system",
                                                           "Never remap"};
// Index stored in /v in steps of 128, above the blit bits.
inline constexpr std::array<const char*, 3> kZembraZoom{"Doubled pixels", "Interlaced pixels",
                                                        "Smoothed pixels"};
// Index written as /a for the Zembra player.
inline constexpr std::array<const char*, 4> kZembraHeightScale{"As compressed", "Height interlaced",
                                                               "Height doubled", "Force no scaling"};

}  // namespace kvt::options
