// Player option strings: written switch by switch in a fixed order, read back
// with the switch readers.
#include "kvtvideo/core/options/player_options.h"

#include <array>

#include "kvtvideo/core/options/player_lists.h"
#include "kvtvideo/core/options/player_switch_line.h"

namespace kvt::options {

namespace {

// The Zembra style buttons and the /i value each stands for.
constexpr std::array<int, 4> kZembraStyleValues{0, 2, 3, 4};
// Writes the Orvo and Zembra player states as switch strings and reads them back through
// SwitchLine. Empty texts, zero numbers and flags that are off are not written, so reading gives
// the state's defaults for them. Several fields are packed into one number (/i, /a, /d, /v). On
// reading, list indexes are checked against the list sizes in player_lists.h and fall back to 0.
// 384 sets the two bits above the 7 blit bits (128 + 256); with both bits set, /v means no
// acceleration.
constexpr int kZembraNoAcceleration = 384;
constexpr int kZembraZoomStep = 128;

// A checked box with empty text writes a bare /l or /f; an unchecked box writes nothing, whatever
// its text.
void put_checked(std::string& out, char letter, const CheckedText& c) {
    if (!c.on) return;
    put_flag(out, letter, true);
    out += c.text;
}

// On when the switch carries text or appears bare: "/L3" gives on with "3", and "/L" gives on with
// empty text.
CheckedText take_checked(SwitchLine& line, char letter) {
    CheckedText c;
    c.text = line.text(letter);
    c.on = !c.text.empty() || line.flag(letter);
    return c;
}

// Any index below 0 or at or past the list size becomes entry 0.
int clamp_entry(int value, int count) { return value >= 0 && value < count ? value : 0; }

}  // namespace

std::string write_orvo_player(const OrvoPlayerState& s) {
    std::string out;
    put_checked(out, 'l', s.loop);
    put_checked(out, 'f', s.rate);
    put_flag(out, 's', s.summary);
    put_flag(out, 'q', s.statistics);
    put_flag(out, 'n', s.no_skip);
    put_flag(out, 'j', s.no_pause);
    put_flag(out, 'p', s.preload);
    put_flag(out, 'k', s.no_threaded_io);
    put_flag(out, 'g', s.no_fill);
    put_flag(out, 'r', s.clear_black);
    put_flag(out, 'c', s.hide_cursor);
    put_flag(out, 'z', s.wave_out);
    // Style plus 100 for on-top; thick border on top gives /i101.
    put_number(out, 'i', s.style + (s.on_top ? 100 : 0));
    put_text(out, 'x', s.left);
    put_text(out, 'y', s.top);
    put_text(out, 'w', s.width);
    const bool plus100 = s.planes == 1 || s.planes == 3;
    const bool plus1000 = s.planes == 2 || s.planes == 3;
    // Planes 3 with scaling entry 2 gives 2 + 100 + 1000 = /a1102.
    put_number(out, 'a', s.scaling + (plus100 ? 100 : 0) + (plus1000 ? 1000 : 0));
    put_text(out, 'h', s.height);
    put_text(out, 'e', s.read_ahead);
    put_text(out, 'm', s.read_speed);
    put_text(out, 't', s.track);
    put_number(out, 'u', s.disabled_keys);
    // The depth is written only with a full-screen mode, so it is lost when the window is kept.
    // Mode 8 at depth 2 gives /d208.
    if (s.fullscreen != 0) put_number(out, 'd', s.fullscreen + 100 * s.depth);
    put_number(out, 'b', s.blit);
    return out;
}

OrvoPlayerState read_orvo_player(const std::string& options) {
    SwitchLine line(options);
    OrvoPlayerState s;
    s.loop = take_checked(line, 'L');
    s.rate = take_checked(line, 'F');
    s.summary = line.flag('S');
    s.statistics = line.flag('Q');
    s.no_skip = line.flag('N');
    s.no_pause = line.flag('J');
    s.preload = line.flag('P');
    s.no_threaded_io = line.flag('K');
    s.no_fill = line.flag('G');
    s.clear_black = line.flag('R');
    s.hide_cursor = line.flag('C');
    s.wave_out = line.flag('Z');
    const int i = line.number('I');
    s.on_top = i / 100 != 0;
    // Hundreds mean on-top. A style outside 0 to 2 reads as 0.
    s.style = i % 100 >= 0 && i % 100 < 3 ? i % 100 : 0;
    s.left = line.text('X');
    s.top = line.text('Y');
    s.width = line.text('W');
    int a = line.number('A');
    // The thousands are taken off first, then the hundreds: 1102 gives planes 2 and leaves 102,
    // then planes 3 and leaves 2 for the scaling.
    if (a >= 1000) {
        s.planes += 2;
        a %= 1000;
    }
    if (a >= 100) {
        s.planes += 1;
        a %= 100;
    }
    s.scaling = clamp_entry(a, static_cast<int>(kOrvoScaling.size()));
    s.height = line.text('H');
    s.read_ahead = line.text('E');
    s.read_speed = line.text('M');
    s.track = line.text('T');
    // Only the three known key bits are kept; any other bits are dropped.
    s.disabled_keys = line.number('U') & (kDisablePause | kDisableSkip | kDisableCancel);
    const int d = line.number('D');
    // /d208 splits into mode 8 (208 % 100) and depth 2 (208 / 100), each checked against its list.
    s.fullscreen = clamp_entry(d % 100, static_cast<int>(kOrvoFullScreen.size()));
    s.depth = clamp_entry(d / 100, static_cast<int>(kOrvoDepths.size()));
    s.blit = clamp_entry(line.number('B'), static_cast<int>(kOrvoBlitting.size()));
    return s;
}

std::string write_zembra_player(const ZembraPlayerState& s) {
    std::string out;
    put_checked(out, 'l', s.loop);
    put_checked(out, 'f', s.rate);
    put_flag(out, 's', s.summary);
    put_flag(out, 'q', s.frame_numbers);
    put_flag(out, 'n', s.no_skip);
    put_flag(out, 'j', s.no_pause);
    put_flag(out, 'z', s.direct_sound);
    put_flag(out, 'o', s.sound_only);
    put_flag(out, 'p', s.preload);
    put_flag(out, 'g', s.fill_read_ahead);
    // The button index is clamped to 0..3 and mapped to the stored values 0, 2, 3, 4. "Thick" (2)
    // with on-top and hidden cursor gives 3 + 100 + 1000 = /i1103.
    const int style = kZembraStyleValues[static_cast<size_t>(clamp_entry(s.style, 4))];
    put_number(out, 'i', style + (s.on_top ? 100 : 0) + (s.hide_cursor ? 1000 : 0));
    put_text(out, 'x', s.left);
    put_text(out, 'y', s.top);
    put_text(out, 'w', s.width);
    put_text(out, 'h', s.height);
    put_text(out, 'e', s.read_ahead);
    put_text(out, 'm', s.read_speed);
    put_text(out, 't', s.tracks);
    put_number(out, 'u', s.disabled_keys);
    put_number(out, 'd', s.resolution);
    put_number(out, 'r', s.palette);
    put_number(out, 'a', s.height_scale);
    // Blit 2 with zoom 1 gives 2 + 128 = 130. Blit 2 without acceleration sets both zoom bits,
    // giving 386.
    const int v = s.no_acceleration ? (s.blit | kZembraNoAcceleration) : s.blit + kZembraZoomStep * s.zoom;
    put_number(out, 'v', v);
    return out;
}

ZembraPlayerState read_zembra_player(const std::string& options) {
    SwitchLine line(options);
    ZembraPlayerState s;
    s.loop = take_checked(line, 'L');
    s.rate = take_checked(line, 'F');
    s.summary = line.flag('S');
    s.frame_numbers = line.flag('Q');
    s.no_skip = line.flag('N');
    s.no_pause = line.flag('J');
    s.direct_sound = line.flag('Z');
    s.sound_only = line.flag('O');
    s.preload = line.flag('P');
    s.fill_read_ahead = line.flag('G');
    const int i = line.number('I');
    s.hide_cursor = i / 1000 != 0;
    // Thousands give the hidden cursor; the hundreds left after % 1000 give on-top.
    s.on_top = (i % 1000) / 100 != 0;
    const int style = i % 100;
    // Inverse of kZembraStyleValues; a stored 1 or any unknown value reads as the first button.
    s.style = style == 2 ? 1 : style == 3 ? 2 : style == 4 ? 3 : 0;
    s.left = line.text('X');
    s.top = line.text('Y');
    s.width = line.text('W');
    s.height = line.text('H');
    s.read_ahead = line.text('E');
    s.read_speed = line.text('M');
    s.tracks = line.text('T');
    s.disabled_keys = line.number('U') & (kDisablePause | kDisableSkip | kDisableCancel);
    s.resolution = clamp_entry(line.number('D'), static_cast<int>(kZembraResolutions.size()));
    s.palette = clamp_entry(line.number('R'), static_cast<int>(kZembraPalette.size()));
    s.height_scale = clamp_entry(line.number('A'), static_cast<int>(kZembraHeightScale.size()));
    const int v = line.number('V');
    // The low 7 bits hold the blit entry, checked against the list size.
    s.blit = clamp_entry(v & 127, static_cast<int>(kZembraBlitting.size()));
    // Both bits set means no acceleration, and the zoom stays 0. Otherwise the bits give a zoom of
    // 0 to 2; 3 cannot occur here because it is the no-acceleration pattern.
    if ((v & kZembraNoAcceleration) == kZembraNoAcceleration) {
        s.no_acceleration = true;
    } else {
        s.zoom =
            clamp_entry((v & kZembraNoAcceleration) / kZembraZoomStep, static_cast<int>(kZembraZoom.size()));
    }
    return s;
}

}  // namespace kvt::options
