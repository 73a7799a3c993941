// SDL2 behind the player's window and keys.
#include "sdl_view.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

namespace fw::orvoplay {

namespace {
// This is written only by the signal handler and read by take_interrupt(). volatile sig_atomic_t
// is the type a handler may set.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void orvoplay_on_interrupt(int) { g_interrupted = 1; }

// A signal that came is handed out once, as an event.
bool take_interrupt() {
    if (!g_interrupted) return false;
    g_interrupted = 0;
    return true;
}
}  // namespace

bool start_media(bool video, std::string& error) {
    // The player tells Ctrl-C (cancel) from closing the window (quit).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = orvoplay_on_interrupt;
    action.sa_flags = SA_RESTART;  // the decoding thread's reads go on
    // No other signals are blocked while the handler runs.
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Sound is always started. Video is started only when a window will be opened, which is not
    // the case for open_without_window().
    const Uint32 what = SDL_INIT_AUDIO | (video ? SDL_INIT_VIDEO : 0u);
    if (SDL_Init(what) != 0) {
        error = std::string("Can't start the display and sound: ") + SDL_GetError();
        return false;
    }
    return true;
}

void stop_media() { SDL_Quit(); }

// Any key not listed here maps to kNone, which the player can ignore.
Key key_for(int32_t sdl_key) {
    switch (sdl_key) {
        case SDLK_SPACE:
            return Key::kSpace;
        case SDLK_PERIOD:
            return Key::kPeriod;
        case SDLK_ESCAPE:
            return Key::kEscape;
        case SDLK_LEFT:
            return Key::kLeft;
        case SDLK_RIGHT:
            return Key::kRight;
        case SDLK_UP:
            return Key::kUp;
        case SDLK_DOWN:
            return Key::kDown;
        case SDLK_f:
            return Key::kFullScreen;
        case SDLK_q:
            return Key::kQuit;
        default:
            return Key::kNone;
    }
}

namespace {

class SdlView final : public View {
public:
    explicit SdlView(const WindowSettings& s) : settings_(s) {}
    ~SdlView() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }
    SdlView(const SdlView&) = delete;
    SdlView& operator=(const SdlView&) = delete;

    // The window is created hidden at a 320x240 placeholder size and shown by set_picture() once
    // the picture size is known. The three borderless styles drop the border, and kBare also loses
    // resizing. A full-screen size turns on desktop full screen. Missing x or y centres the
    // window.
    bool create(std::string& error) {
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
        if (settings_.style == WindowStyle::kBare || settings_.style == WindowStyle::kThickBorder ||
            settings_.style == WindowStyle::kThinBorder) {
            flags |= SDL_WINDOW_BORDERLESS;
        }
        if (settings_.style == WindowStyle::kBare) flags &= ~SDL_WINDOW_RESIZABLE;
        if (settings_.on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if (settings_.fullscreen_width) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        const int x = settings_.x ? *settings_.x : SDL_WINDOWPOS_CENTERED;
        const int y = settings_.y ? *settings_.y : SDL_WINDOWPOS_CENTERED;
        window_ = SDL_CreateWindow("Orvo Player", x, y, 320, 240, flags);
        if (!window_) {
            error = std::string("Can't open the player's window: ") + SDL_GetError();
            return false;
        }
        // Pixels are doubled as they are, the way scaled movies were made to be seen.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // No waiting for the screen's refresh: the player times the frames.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            error = std::string("Can't draw in the player's window: ") + SDL_GetError();
            return false;
        }
        if (settings_.hide_cursor) SDL_ShowCursor(SDL_DISABLE);
        return true;
    }

    bool set_picture(uint32_t width, uint32_t height, uint32_t shown_width, uint32_t shown_height,
                     std::string& error) override {
        // The texture is rebuilt only when the stored size changes or none exists yet. A failure
        // leaves texture_ null, and the next call retries.
        if (width != width_ || height != height_ || !texture_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         static_cast<int>(width), static_cast<int>(height));
            if (!texture_) {
                error = std::string("Can't show pictures of this size: ") + SDL_GetError();
                return false;
            }
            width_ = width;
            height_ = height;
        }
        // A shown size of 0 means "as stored".
        shown_width_ = shown_width ? shown_width : width;
        shown_height_ = shown_height ? shown_height : height;
        uint32_t w = shown_width_, h = shown_height_;
        // Both given sizes are used as they are. With one given, the other follows the shown
        // proportions, at least 1. For example, shown 640x480 with width 320 gives h = 320*480/640
        // = 240. The product is taken in 64 bits so large sizes don't overflow.
        if (settings_.width && settings_.height) {
            w = *settings_.width, h = *settings_.height;
        } else if (settings_.width) {
            w = *settings_.width;
            h = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{w} * shown_height_ / shown_width_));
        } else if (settings_.height) {
            h = *settings_.height;
            w = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{h} * shown_width_ / shown_height_));
        }
        // A full-screen mode shows the picture as that screen size would.
        const uint32_t lw = settings_.fullscreen_width ? settings_.fullscreen_width : shown_width_;
        const uint32_t lh = settings_.fullscreen_width ? settings_.fullscreen_height : shown_height_;
        SDL_RenderSetLogicalSize(renderer_, static_cast<int>(lw), static_cast<int>(lh));
        // In desktop full screen the window size is left alone; only the logical size changes.
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP))
            SDL_SetWindowSize(window_, static_cast<int>(w), static_cast<int>(h));
        SDL_ShowWindow(window_);
        return true;
    }

    // The pitch is width_*4 bytes, since ARGB8888 uses four bytes per pixel. `pixels` must hold
    // width_*height_*4 bytes, so set_picture() must come first.
    void show(const uint8_t* pixels) override {
        SDL_UpdateTexture(texture_, nullptr, pixels, static_cast<int>(width_ * 4));
        has_picture_ = true;
        redraw();
    }

    void redraw() override {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (has_picture_) {
            // Centred in the logical size, keeping the picture's proportions.
            int lw = 0, lh = 0;
            SDL_RenderGetLogicalSize(renderer_, &lw, &lh);
            // The picture is scaled by the smaller of the two ratios. For example, a 320x240
            // picture in a 640x400 logical size gives scale 400/240 ≈ 1.667, so the target is
            // 533x400 at x = (640-533)/2 = 53, y = 0.
            const double scale =
                std::min(static_cast<double>(lw) / shown_width_, static_cast<double>(lh) / shown_height_);
            SDL_Rect dst;
            dst.w = static_cast<int>(std::lround(shown_width_ * scale));
            dst.h = static_cast<int>(std::lround(shown_height_ * scale));
            dst.x = (lw - dst.w) / 2;
            dst.y = (lh - dst.h) / 2;
            SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        }
        // Presenting even without a picture clears the window to black.
        SDL_RenderPresent(renderer_);
    }

    ViewEvent next_event(int wait_ms) override {
        // A pending signal is reported before any waiting, so Ctrl-C is seen even while events
        // keep arriving.
        if (take_interrupt()) return {ViewEvent::kInterrupt, Key::kNone};
        SDL_Event e;
        // A wait of 0 or less only polls. A timeout or an empty queue gives a kNone event.
        const int got = wait_ms > 0 ? SDL_WaitEventTimeout(&e, wait_ms) : SDL_PollEvent(&e);
        if (!got) return {};
        switch (e.type) {
            case SDL_QUIT:
                return {ViewEvent::kClose, Key::kNone};
            case SDL_KEYDOWN:
                return {ViewEvent::kKey, key_for(e.key.keysym.sym)};
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) return {ViewEvent::kFocusLost, Key::kNone};
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    return {ViewEvent::kFocusGained, Key::kNone};
                // Exposure and resizing are handled here by redrawing, and the caller just sees
                // kNone. Other window events are dropped.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    redraw();
                return {};
            default:
                return {};
        }
    }

    void set_title(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

    void toggle_full_screen() override {
        // Switches between desktop full screen and the window, then redraws at once so the new
        // size isn't left black.
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redraw();
    }

private:
    WindowSettings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t width_ = 0, height_ = 0, shown_width_ = 1, shown_height_ = 1;
    bool has_picture_ = false;
};

class NoWindow final : public View {
public:
    bool set_picture(uint32_t, uint32_t, uint32_t, uint32_t, std::string&) override { return true; }
    void show(const uint8_t*) override {}
    void redraw() override {}
    // With no window, only interrupts arrive. Sleeping for `wait_ms` keeps the caller's loop paced
    // as if it had waited for events.
    ViewEvent next_event(int wait_ms) override {
        if (take_interrupt()) return {ViewEvent::kInterrupt, Key::kNone};
        if (wait_ms > 0) SDL_Delay(static_cast<Uint32>(wait_ms));
        return {};
    }
    void set_title(const std::string&) override {}
    void toggle_full_screen() override {}
};

}  // namespace

std::unique_ptr<View> View::open(const WindowSettings& settings, std::string& error) {
    // If create() fails, the unique_ptr frees whatever window or renderer was already made, and
    // the caller gets null with `error` set.
    auto view = std::make_unique<SdlView>(settings);
    if (!view->create(error)) return nullptr;
    return view;
}

std::unique_ptr<View> View::open_without_window() { return std::make_unique<NoWindow>(); }

}  // namespace fw::orvoplay
