// The player's window and keys. This adapter and the sound device's
// (sdl_sound.h) are the only code that sees SDL; the rest of the player talks
// in its own terms.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "movie.h"
#include "options.h"

namespace fw::orvoplay {

enum class Key { kNone, kSpace, kPeriod, kEscape, kLeft, kRight, kUp, kDown, kFullScreen, kQuit };

struct ViewEvent {
    // kInterrupt: Ctrl-C or a termination signal.
    enum Type { kNone, kKey, kClose, kInterrupt, kFocusLost, kFocusGained } type = kNone;
    Key key = Key::kNone;
};

struct WindowSettings {
    WindowStyle style = WindowStyle::kTitled;
    bool on_top = false;
    bool hide_cursor = false;
    std::optional<int32_t> x, y;
    std::optional<uint32_t> width, height;                 // the window's size, when given
    uint32_t fullscreen_width = 0, fullscreen_height = 0;  // 0: a window
};

// Starts SDL's video and sound; false with `error` when it cannot. Ctrl-C
// and SIGTERM then arrive as kInterrupt events.
bool start_media(bool video, std::string& error);
void stop_media();

class View {
public:
    static std::unique_ptr<View> open(const WindowSettings& settings, std::string& error);
    // No window (sound only): nothing is shown, only interrupts arrive.
    static std::unique_ptr<View> open_without_window();
    virtual ~View() = default;
    // Sets the size of the pictures shown next and the size they are shown
    // at; the window follows unless its size was given.
    virtual bool set_picture(uint32_t width, uint32_t height, uint32_t shown_width, uint32_t shown_height,
                             std::string& error) = 0;
    // Shows a picture (bytes blue, green, red, alpha), scaled into the window
    // with its aspect ratio kept and black around it.
    virtual void show(const uint8_t* pixels) = 0;
    // Draws the last picture again (after the window changed).
    virtual void redraw() = 0;
    // Takes the next event, waiting at most `wait_ms` for one.
    virtual ViewEvent next_event(int wait_ms) = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void toggle_full_screen() = 0;
};

// Maps a key of the keyboard to the player's keys (SDL key codes).
Key key_for(int32_t sdl_key);

}  // namespace fw::orvoplay
