// orvoplay's switches: every value checked whole against its range.
#include "options.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "switch_values.h"

namespace fw::orvoplay {

namespace {

// Intro for orvoplay itself, written as is with fputs.
const char kPlayerIntro[] =
    "Usage: orvoplay \"movie\" [\"movie\" ...] [switches]\n"
    "\n"
    "Plays movies one after another in a window, with their sound: Orvo and\n"
    "Zembra movies and every other input the frame sources read. A movie inside\n"
    "another file is named \"file|offset\".\n"
    "\n";

// A printf format whose %s receives the name of the program the movies are stored in.
const char kProgramIntro[] =
    "Usage: %s [switches]\n"
    "\n"
    "Plays the movies stored in this program with the player switches stored\n"
    "with them. Switches given here replace the stored ones. The player's\n"
    "switches:\n"
    "\n";

// Shared by both intros; the exit codes it lists match usage_error's return of 2 for bad
// arguments.
const char kSwitches[] =
    "  /lN   play the list N times; /l (or /l0): until stopped\n"
    "  /fR   show R frames per second without sound; /f: as fast as possible\n"
    "  /s    print a summary: frames shown and skipped, the rate reached\n"
    "  /q    print runtime statistics (Zembra: frame numbers in the caption)\n"
    "  /n    never skip late frames          /j  keep playing without focus\n"
    "  /p    read the whole movie into memory first\n"
    "  /k    decode on the display thread    /g  don't fill the read-ahead at open\n"
    "  /r    clear around the picture to black\n"
    "  /c    hide the mouse pointer over the window\n"
    "  /iN   window: 0 title and border, 1 border only, 2 bare; +100 on top\n"
    "  /xN /yN /wN /hN   window position and size\n"
    "  /aN   scaling 0 as compressed, 1 height doubled, 2 height interlaced,\n"
    "        3 width doubled, 4 both doubled, 5 both interlaced,\n"
    "        6 1x interlaced, 7 no scaling; +100 grayscale, +1000 alpha as\n"
    "        luma, +1100 alpha only\n"
    "  /eN   read-ahead bytes with /m        /mN  read at most N bytes per second\n"
    "  /tN   play sound track N (1 = first, 0 = none)\n"
    "  /uN   disable keys: 1 pause (space), 2 next (period), 4 cancel (Escape)\n"
    "  /dN   full screen: mode 1 to 13 (320x200 ... 1280x1024) + 100 x depth\n"
    "  /bN   drawing style (one way here)    /!  plain play\n"
    "  /#N   report to the front end N\n"
    "\n"
    "Zembra movies take the Zembra player's switches: /q frame numbers in the\n"
    "caption, /tN a mask of tracks 1 to 7, /i with +1000 hiding the pointer,\n"
    "/d0..4, /r0..2, /a0..3, /vN, /o sound only, /z.\n"
    "\n"
    "Keys: space pause, period next movie, Escape cancel, left/right arrows\n"
    "step back/forward one frame (when paused) or seek 5 s, up/down seek 30 s,\n"
    "f full screen, q quit.\n"
    "\n"
    "Exit codes: 0 done, 1 failure, 2 bad arguments, 130 cancelled.\n";

}  // namespace

void print_usage(FILE* to, const char* program) {
    // Only the program intro carries a format directive, so only it goes through fprintf.
    if (program)
        std::fprintf(to, kProgramIntro, program);
    else
        std::fputs(kPlayerIntro, to);
    std::fputs(kSwitches, to);
}

int usage_error(const std::string& text, const char* program) {
    // Prints the program name (or "orvoplay"), the message and a blank line, then the full usage,
    // all to stderr.
    std::fprintf(stderr, "%s: %s\n\n", program ? program : "orvoplay", text.c_str());
    print_usage(stderr, program);
    return 2;
}

namespace {

// Every letter either player accepts, in upper case. All are taken off the line before the movies'
// kind is known, and the list also feeds the message about unknown switches.
constexpr std::string_view kLetters = "LFSQNJPKGRCZIXYWHAEMTUDBOV!";
// Letters that flags() refuses when the Orvo meanings apply.
constexpr std::string_view kZembraOnly = "OV";
// Letters that flags() refuses when the Zembra meanings apply.
constexpr std::string_view kOrvoOnly = "KCB";
// Letters that must be written bare under each set. A value such as /s1 is refused, so presence
// alone sets the option.
constexpr std::string_view kOrvoFlags = "SQNJPKGRCZ!";
constexpr std::string_view kZembraFlags = "SQNJZOPG!";

// Lower-cases letters for messages, so 'L' shows as 'l'; '!' is left unchanged.
char shown(char letter) { return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter | 0x20) : letter; }

// Every switch of either player as written: letter -> value text.
using RawSwitches = std::map<char, std::string>;

// One switch as written: its value, empty for a bare letter.
bool take_one(tools::ArgLine& line, char letter, std::string& value) {
    bool found = false;
    // The valued form is asked for first; flag() is tried only when text() reports no valued form,
    // and then the value stays empty.
    value = line.text(letter, "", &found);
    if (found) return true;
    value.clear();
    return line.flag(letter);
}

// Takes every letter of both players because the names, and so the meanings, are read only
// afterwards.
bool take_raw(tools::ArgLine& line, RawSwitches& raw, std::string& error) {
    for (const char letter : kLetters) {
        std::string value;
        if (!take_one(line, letter, value)) continue;
        std::string again;
        // A second take_one that still succeeds for the same letter is reported as a repeat; the
        // first value is stored only when this fails.
        if (take_one(line, letter, again)) {
            error = std::string("Switch /") + shown(letter) + " is given more than once.";
            return false;
        }
        raw[letter] = std::move(value);
    }
    return true;
}

// A whole number in [low, high]; false with the message naming the range.
bool whole(char letter, const std::string& text, int64_t low, int64_t high, const char* what, int64_t& out,
           std::string& error) {
    const std::optional<int64_t> v = tools::parse_whole(text);
    if (v && *v >= low && *v <= high) {
        out = *v;
        return true;
    }
    // The message tells a non-number from an out-of-range number, and always names the bounds and
    // what the value means.
    error = "Switch " + tools::switch_text(letter, text) + (v ? ": out of range" : ": not a whole number") +
            "; give " + std::to_string(low) + " to " + std::to_string(high) + " (" + what + ").";
    return false;
}

// Full-screen sizes of the Orvo player's modes 1 to 13.
constexpr std::array<std::array<uint32_t, 2>, 13> kOrvoModes{{{320, 200},
                                                              {320, 240},
                                                              {320, 400},
                                                              {400, 300},
                                                              {480, 360},
                                                              {512, 384},
                                                              {640, 400},
                                                              {640, 480},
                                                              {800, 600},
                                                              {960, 720},
                                                              {1024, 768},
                                                              {1152, 852},
                                                              {1280, 1024}}};
// The Zembra player's resolutions 1 to 4.
constexpr std::array<std::array<uint32_t, 2>, 4> kZembraModes{
    {{640, 400}, {640, 480}, {800, 600}, {1024, 768}}};

// Applies the raw switches to Options with the meanings of o_.set. It holds references to the map,
// options and error text, so it lives only as the temporary in read_options.
class Reader {
public:
    Reader(const RawSwitches& raw, Options& o, std::string& error) : raw_(raw), o_(o), error_(error) {}

    bool read() {
        // Steps run in this order and stop at the first failure, leaving error_ set and the
        // options partly filled. flags() must set hide_cursor before window() adds Zembra's +1000,
        // and fullscreen() must set fullscreen_width before without_effect() checks it.
        return flags() && loops() && rate() && window() && numbers() && picture() && fullscreen() && keys() &&
               without_effect();
    }

private:
    // Null when the letter was not written; an empty string for a bare letter.
    const std::string* get(char letter) const {
        const auto it = raw_.find(letter);
        return it == raw_.end() ? nullptr : &it->second;
    }
    bool zembra() const { return o_.set == SwitchSet::kZembra; }

    bool number(char letter, int64_t low, int64_t high, const char* what, int64_t& out) {
        const std::string* v = get(letter);
        // An absent switch succeeds and leaves `out` at the caller's starting value, 0 in every
        // caller here.
        return !v || whole(letter, *v, low, high, what, out, error_);
    }

    bool flags() {
        // First pass: letters that are flags under the current set may not carry a value.
        for (const char letter : zembra() ? kZembraFlags : kOrvoFlags) {
            const std::string* v = get(letter);
            if (v && !v->empty()) {
                error_ =
                    std::string("Switch /") + shown(letter) + *v + ": /" + shown(letter) + " takes no value.";
                return false;
            }
        }
        // Second pass: any letter that belongs only to the other kind fails. The map's order
        // decides which letter is named first.
        for (const auto& [letter, value] : raw_) {
            const std::string_view wrong = zembra() ? kOrvoOnly : kZembraOnly;
            if (wrong.find(letter) != std::string_view::npos) {
                error_ = std::string("Switch /") + shown(letter) + " is only for " +
                         (zembra() ? "Orvo" : "Zembra") + " movies.";
                return false;
            }
        }
        const auto on = [&](char letter) { return get(letter) != nullptr; };
        o_.summary = on('S');
        (zembra() ? o_.frame_caption : o_.statistics) = on('Q');
        o_.no_skip = on('N');
        o_.keep_on_focus_loss = on('J');
        o_.preload = on('P');
        o_.decode_on_main = on('K');
        // The Orvo switch turns the prefill off; the Zembra one asks for it,
        // which is what happens anyway.
        o_.no_prefill = !zembra() && on('G');
        // Under Zembra, R is the numeric palette control read in numbers(), not the black
        // clearing.
        o_.clear_black = !zembra() && on('R');
        o_.hide_cursor = on('C');
        // O is refused for Orvo in the second pass, so this is set only under Zembra.
        o_.sound_only = on('O');
        o_.plain = on('!');
        return true;
    }

    bool loops() {
        const std::string* v = get('L');
        if (!v) return true;
        int64_t n = 0;
        // A bare /l leaves n at 0, which, like /l0, plays until stopped. Without /l, plays keeps
        // its default.
        if (!v->empty() &&
            !whole('L', *v, 0, 2147483647, "times to play the list; 0 or none: until stopped", n, error_)) {
            return false;
        }
        o_.plays = static_cast<uint32_t>(n);
        return true;
    }

    bool rate() {
        const std::string* v = get('F');
        if (!v) return true;
        if (v->empty()) {
            o_.pace = Pace::kFast;
            return true;
        }
        const std::optional<tools::Fraction> f = tools::parse_fraction(*v);
        // A missing fraction or a numerator of 0 or below gives 0, which fails the lower bound.
        // "30000;1001" gives about 29.97 and passes.
        const double fps = f && f->num > 0 ? static_cast<double>(f->num) / static_cast<double>(f->den) : 0.0;
        if (fps < 0.01 || fps > 1000.0) {
            error_ = "Switch " + tools::switch_text('F', *v) +
                     ": give a frame rate from 0.01 to 1000 frames per second (such as 25, 29.97 or "
                     "30000;1001), or /f alone for as fast as possible.";
            return false;
        }
        // The forced rate keeps the numerator and denominator as parsed, not the rounded quotient.
        o_.pace = Pace::kForced;
        o_.rate_num = static_cast<uint32_t>(f->num);
        o_.rate_den = static_cast<uint32_t>(f->den);
        return true;
    }

    bool window() {
        int64_t i = 0;
        // With /i absent, i stays 0: a titled window that is not on top.
        if (!number('I', 0, zembra() ? 1999 : 199, "the window style", i)) return false;
        if (zembra()) {
            // Zembra value: thousands hide the pointer, hundreds put the window on top, the last
            // two digits pick the style. /i1103 gives a hidden pointer, on top, and a thick
            // border; last digits other than 2 to 4 give a titled window.
            o_.hide_cursor = o_.hide_cursor || i / 1000 != 0;
            o_.on_top = (i % 1000) / 100 != 0;
            const int64_t s = i % 100;
            o_.style = s == 2   ? WindowStyle::kThinBorder
                       : s == 3 ? WindowStyle::kThickBorder
                       : s == 4 ? WindowStyle::kBare
                                : WindowStyle::kTitled;
        } else {
            // Orvo value: hundreds put the window on top and the last digits pick the style, so
            // /i101 gives on top with a thick border.
            o_.on_top = i / 100 != 0;
            const int64_t s = i % 100;
            o_.style = s == 1   ? WindowStyle::kThickBorder
                       : s == 2 ? WindowStyle::kBare
                                : WindowStyle::kTitled;
        }
        int64_t x = 0, y = 0, w = 0, h = 0;
        if (!number('X', -32768, 32767, "the window's left edge on the screen", x) ||
            !number('Y', -32768, 32767, "the window's top edge on the screen", y) ||
            !number('W', 0, 16384, "the window's width; 0: the movie's", w) ||
            !number('H', 0, 16384, "the window's height; 0: the movie's", h)) {
            return false;
        }
        // X and Y are stored only when written, since 0 is a real position.
        if (get('X')) o_.x = static_cast<int32_t>(x);
        if (get('Y')) o_.y = static_cast<int32_t>(y);
        // A width or height of 0 means the movie's own size, so it leaves the option unset.
        if (w > 0) o_.width = static_cast<uint32_t>(w);
        if (h > 0) o_.height = static_cast<uint32_t>(h);
        return true;
    }

    bool numbers() {
        int64_t e = 0, m = 0, t = 0, b = 0, r = 0;
        // The /t range and meaning depend on the set: a track mask of 1 to 127 for Zembra, a
        // 0-based-none track number for Orvo. The drawing style comes from /v under Zembra and /b
        // under Orvo.
        if (!number('E', 16384, 2147483647, "bytes of read-ahead buffer", e) ||
            !number('M', 1, 2147483647, "bytes read per second", m) ||
            !number('T', zembra() ? 1 : 0, zembra() ? 127 : 65535,
                    zembra() ? "a mask of tracks 1 to 7" : "the sound track, 1 is the first, 0 none", t) ||
            !number(zembra() ? 'V' : 'B', 0, zembra() ? 511 : 10, "the drawing style", b) ||
            (zembra() && !number('R', 0, 2, "the palette control", r))) {
            return false;
        }
        if (get('E')) o_.read_ahead = static_cast<uint64_t>(e);
        if (get('M')) o_.read_speed = static_cast<uint64_t>(m);
        if (get('T')) o_.track = static_cast<uint32_t>(t);
        // Always assigned, so it is 0 when the style switch is absent.
        o_.blit_style = static_cast<uint32_t>(b);
        if (zembra()) o_.palette_control = static_cast<uint32_t>(r);
        return true;
    }

    bool picture() {
        int64_t a = 0;
        if (zembra()) {
            // Zembra's /a is only a height scale, stored as given.
            if (!number('A', 0, 3, "the height scale: 0 as compressed, 1 interlaced, 2 doubled, 3 none", a))
                return false;
            o_.height_scale = static_cast<uint32_t>(a);
            return true;
        }
        // Thousands add 2 and hundreds add 1 to the plane value, following the Planes order.
        // /a1104 gives plane value 3, alpha only, with scaling 4.
        if (!number('A', 0, 1107, "the scaling 0 to 7, plus 100 and 1000 for the planes", a)) return false;
        uint32_t planes = 0;
        if (a >= 1000) {
            planes += 2;
            a %= 1000;
        }
        if (a >= 100) {
            planes += 1;
            a %= 100;
        }
        // Values that pass the range but end above 7 fail here, such as /a58 or /a1099.
        if (a > 7) {
            error_ = "Switch /a" + *get('A') + ": the scaling (the last two digits) runs from 0 to 7.";
            return false;
        }
        o_.scaling = static_cast<uint32_t>(a);
        o_.planes = static_cast<Planes>(planes);
        return true;
    }

    bool fullscreen() {
        int64_t d = 0;
        if (zembra()) {
            if (!number('D', 0, 4, "the resolution: 0 current, 1 640x400, 2 640x480, 3 800x600, 4 1024x768",
                        d))
                return false;
            // Resolution d is row d - 1 of the Zembra table; 0 keeps a window.
            if (d > 0) {
                o_.fullscreen_width = kZembraModes[static_cast<size_t>(d - 1)][0];
                o_.fullscreen_height = kZembraModes[static_cast<size_t>(d - 1)][1];
            }
            return true;
        }
        if (!number('D', 0, 613, "the full-screen mode 0 to 13 plus 100 times the colour depth 0 to 6", d))
            return false;
        // The last two digits are the mode and the hundreds the colour depth. /d208 picks mode 8
        // (row 7), and /d450 fails below because 50 exceeds 13.
        const int64_t mode = d % 100;
        if (mode > 13) {
            error_ =
                "Switch /d" + *get('D') + ": the full-screen mode (the last two digits) runs from 0 to 13.";
            return false;
        }
        if (mode > 0) {
            o_.fullscreen_width = kOrvoModes[static_cast<size_t>(mode - 1)][0];
            o_.fullscreen_height = kOrvoModes[static_cast<size_t>(mode - 1)][1];
        }
        return true;
    }

    // Switches of the other system's players that have nothing to choose here.
    bool without_effect() {
        // A note is added only when the letter is written with something other than "0"; a bare
        // letter counts.
        const auto note = [&](char letter, const char* why) {
            if (const std::string* v = get(letter); v && *v != "0")
                o_.notes.push_back("Switch " + tools::switch_text(letter, *v) +
                                   " has no effect here: " + why);
        };
        if (zembra()) {
            note('Z', "the sound always goes to the system's sound device.");
            note('R', "pictures are shown in full colour, there is no palette to remap.");
            note('V', "there is one way of drawing the picture.");
        } else {
            note('Z', "the sound always goes to the system's sound device.");
            note('B', "there is one way of drawing the picture.");
            // The depth note applies only when a mode was chosen, so /d208 gets it and /d200 does
            // not.
            if (const std::string* d = get('D'); d && o_.fullscreen_width != 0) {
                const std::optional<int64_t> v = tools::parse_whole(*d);
                if (v && *v / 100 != 0)
                    o_.notes.push_back("Switch " + tools::switch_text('D', *d) +
                                       ": the colour depth has no effect here; full screen keeps the "
                                       "screen's own depth.");
            }
        }
        return true;
    }

    bool keys() {
        int64_t u = 0;
        // Any whole number up to 2147483647 is accepted.
        if (!number('U', 0, 2147483647, "the keys to disable: 1 pause, 2 next, 4 cancel", u)) return false;
        o_.disabled_keys = static_cast<uint32_t>(u) & 7u;  // other bits have no meaning
        return true;
    }

    const RawSwitches& raw_;
    Options& o_;
    std::string& error_;
};

// "file|offset" names a movie inside another file.
bool split_name(const std::string& written, MovieName& name) {
    // The written text is always kept for messages, even when the offset fails to parse.
    name.shown = written;
    name.path = written;
    // The last '|' splits the name, so the path itself may contain '|': "game.exe|123456" gives
    // path "game.exe" and offset 123456.
    const size_t bar = written.rfind('|');
    if (bar == std::string::npos) return true;
    const std::optional<int64_t> v = tools::parse_whole(std::string_view(written).substr(bar + 1));
    // The offset must be a whole number from 0 to 4294967295; otherwise the caller reports the
    // name.
    if (!v || *v < 0 || *v > 4294967295) return false;
    name.offset = static_cast<uint64_t>(*v);
    name.path.resize(bar);
    return true;
}

}  // namespace

bool is_zembra_name(const MovieName& name) {
    const int fd = ::open(name.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char magic[4] = {};
        const ssize_t got = ::pread(fd, magic, 4, static_cast<off_t>(name.offset));
        ::close(fd);
        // When 4 bytes can be read at the offset, they alone decide and the extension is ignored.
        if (got == 4) return std::memcmp(magic, "ZMB2", 4) == 0 || std::memcmp(magic, "ZMB4", 4) == 0;
    }
    // The case-insensitive ".zmb" test applies only when the file cannot be opened or is too
    // short; with an offset, it is the containing file's name.
    const size_t dot = name.path.rfind('.');
    return dot != std::string::npos && strcasecmp(name.path.c_str() + dot, ".zmb") == 0;
}

bool read_options(tools::ArgLine& line, bool (*zembra)(const MovieName&), Options& o, std::string& error) {
    RawSwitches raw;
    if (!take_raw(line, raw, error)) return false;
    // The leftover check runs after every known letter has been taken, so anything left over is an
    // unknown switch.
    if (const std::string left = tools::leftover_switch(line.view()); !left.empty()) {
        error = tools::leftover_message(left, kLetters);
        return false;
    }
    // Names are read only after the switches, and each is split into path and offset.
    for (std::string name = line.next_name(); !name.empty(); name = line.next_name()) {
        MovieName movie;
        if (!split_name(name, movie)) {
            error =
                "A movie inside another file is named \"file|offset\" with an offset of 0 to 4294967295: " +
                name;
            return false;
        }
        o.movies.push_back(std::move(movie));
    }
    // Refusing an empty list here also keeps the all-Zembra test below from holding for no movies.
    if (o.movies.empty()) {
        error = "No movie to play was named.";
        return false;
    }
    bool all_zembra = true;
    // One movie that is not Zembra makes the Orvo meanings apply to the whole list.
    for (const MovieName& m : o.movies) all_zembra = all_zembra && zembra(m);
    o.set = all_zembra ? SwitchSet::kZembra : SwitchSet::kOrvo;
    // Switch values are interpreted only now that the set is known.
    return Reader(raw, o, error).read();
}

}  // namespace fw::orvoplay
