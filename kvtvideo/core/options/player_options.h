// The player dialogs' settings and their option strings. The string is the
// saved setting ("OrvoPlay", "ZembPlay") and the player's command line.
#pragma once

#include <string>

namespace kvt::options {

// "Loop the playback" and "Use this frame rate": a check box with a text box
// whose empty text means "infinite" or "fast".
struct CheckedText {
    bool on = false;
    std::string text;
    bool operator==(const CheckedText&) const = default;
};

// Keys the player can be told to ignore ("/u").
enum DisabledKey : int { kDisablePause = 1, kDisableSkip = 2, kDisableCancel = 4 };

struct OrvoPlayerState {
    CheckedText loop, rate;
    bool summary = false, statistics = false, no_skip = false, no_pause = false;
    bool preload = false, no_threaded_io = false, no_fill = false, clear_black = false, hide_cursor = false,
         wave_out = false;
    int style = 0;  // 0 title bar and border, 1 thick border, 2 neither
    bool on_top = false;
    std::string left, top, width, height;
    int scaling = 0;  // entry of the scaling list
    int planes = 0;   // entry of the planes list
    std::string read_ahead, read_speed, track;
    int disabled_keys = 0;
    int fullscreen = 0;  // entry of the mode list; 0 keeps the window
    int depth = 0;       // entry of the colour-depth list
    int blit = 0;
    bool operator==(const OrvoPlayerState&) const = default;
};

struct ZembraPlayerState {
    CheckedText loop, rate;
    bool summary = false, frame_numbers = false, no_skip = false, no_pause = false, direct_sound = false,
         sound_only = false, preload = false, fill_read_ahead = false;
    int style = 0;  // entry of the style buttons: 0 title, 1 thin, 2 thick, 3 none
    bool on_top = false, hide_cursor = false;
    std::string left, top, width, height, read_ahead, read_speed, tracks;
    int disabled_keys = 0;
    int resolution = 0, palette = 0, height_scale = 0;
    int blit = 0, zoom = 0;
    bool no_acceleration = false;
    bool operator==(const ZembraPlayerState&) const = default;
};

std::string write_orvo_player(const OrvoPlayerState& s);
OrvoPlayerState read_orvo_player(const std::string& options);

std::string write_zembra_player(const ZembraPlayerState& s);
ZembraPlayerState read_zembra_player(const std::string& options);

}  // namespace kvt::options
