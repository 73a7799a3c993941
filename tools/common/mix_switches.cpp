// The mixers' shared switches: every number checked as a 64-bit value within
// its range.
#include "mix_switches.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <type_traits>

#include "switch_values.h"

namespace fw::tools {

// Prints "program: text", a blank line and the usage on standard error, and returns 2 to be used
// as the exit status.
int mix_usage_error(const MixerRules& rules, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n\n%s", rules.program, text.c_str(), rules.usage);
    return 2;
}

namespace {

constexpr int64_t kLastFrame = 16777215;  // frames are counted in 24 bits
constexpr int64_t kInt32Max = 2147483647;

// "file|offset" names a movie inside another file.
bool split_offset(std::string& name, uint32_t& offset) {
    // The last bar splits, so "a|b|12" names file "a|b" at offset 12. Without a bar the name and
    // offset stay as they are.
    const size_t bar = name.rfind('|');
    if (bar == std::string::npos) return true;
    const std::optional<int64_t> value = parse_whole(std::string_view(name).substr(bar + 1));
    // A value that is not whole or lies outside 0 to 4294967295 fails and leaves the name whole.
    if (!value || *value < 0 || *value > 4294967295) return false;
    offset = static_cast<uint32_t>(*value);
    name.resize(bar);
    return true;
}

// Every numeric switch, checked against its range. False with `error` set.
bool read_numbers(ArgLine& line, const MixerRules& rules, MixOptions& o, std::string& error) {
    std::optional<int64_t> v;
    // The field is assigned only when v holds a value, so a missing switch keeps the field's
    // default. Each range fits the field's type, so the cast keeps the value; for example /i up to
    // 4294967295 fits input_track.
    auto take = [&](char letter, int64_t low, int64_t high, const char* what, auto& field) {
        v.reset();
        if (!read_number(line, letter, low, high, what, v, error)) return false;
        if (v) field = static_cast<std::remove_reference_t<decltype(field)>>(*v);
        return true;
    };
    // The && chain stops at the first bad switch, so `error` names that one and the later fields
    // keep their defaults.
    return take('L', 0, 299, "the sound compression level", o.level) &&
           take('T', rules.first_track, rules.last_track, rules.track_what, o.track) &&
           take('N', -kInt32Max, kLastFrame, "a start frame, or minus milliseconds", o.start_frame) &&
           take('R', 1, 65535, "the output sample rate in Hz", o.out_rate) &&
           take('B', 8, 16, "bits per sample: only 8 or 16", o.out_bits) &&
           take('C', 1, 2, "1 or 2 channels", o.out_channels) &&
           take('S', -kLastFrame, kInt32Max, "milliseconds, or minus a frame of an Orvo sound", o.start_ms) &&
           take('E', -kLastFrame, kInt32Max, "milliseconds, or minus a frame of an Orvo sound; 0: to the end",
                o.end_ms) &&
           take('I', 0, 4294967295, "the track of a movie sound input", o.input_track) &&
           take('Y', 1, 5, "the headerless layout 1 to 5", o.raw_layout) &&
           take('D', 1, 1000000, "the rate of headerless sound in Hz", o.raw_rate) &&
           take('K', 0, kInt32Max, "bytes to skip at the start of headerless sound", o.skip_bytes);
}

// The sound's part: an end before its start would leave nothing.
bool check_sound_part(const MixOptions& o, std::string& error) {
    // The range for /b admits 8 to 16; only 8 and 16 pass here. 0 means /b was not given.
    if (o.out_bits != 0 && o.out_bits != 8 && o.out_bits != 16) {
        error = "Switch /b" + std::to_string(o.out_bits) + ": out of range; give 8 or 16 (bits per sample).";
        return false;
    }
    // With no end (0), or with one bound in milliseconds and the other in frames, there is nothing
    // to compare.
    if (o.end_ms == 0 || (o.start_ms < 0) != (o.end_ms < 0)) return true;
    // Milliseconds: the end must come after the start; frames: the end frame
    // is the last one used and may be the start frame.
    const bool empty = o.end_ms > 0 ? o.end_ms <= o.start_ms : -o.end_ms < -o.start_ms;
    if (empty) {
        error = "Switch /e" + std::to_string(o.end_ms) + " ends the sound before /s" +
                std::to_string(o.start_ms) + " starts it.";
    }
    return !empty;
}

bool read_rate(ArgLine& line, MixOptions& o, std::string& error) {
    std::optional<Fraction> rate;
    std::string written;
    if (!read_fraction(line, 'F', "a frame rate", rate, error, &written)) return false;
    if (!rate) return true;
    // A numerator of 0 or less gives 0, which fails the range below; 30000/1001 gives about 29.97
    // and passes.
    const double fps = rate->num > 0 ? static_cast<double>(rate->num) / static_cast<double>(rate->den) : 0.0;
    if (fps < 0.01 || fps > 1000.0) {
        error = "Switch " + switch_text('F', written) +
                ": out of range; give a frame rate from 0.01 to 1000 frames per second.";
        return false;
    }
    o.rate_num = static_cast<int32_t>(rate->num);
    o.rate_den = static_cast<uint32_t>(rate->den);
    return true;
}

}  // namespace

int read_mix_options(ArgLine& line, const MixerRules& rules, MixOptions& o) {
    std::string error;
    // Flags, numbers, rate and the start and end check run in that order; the first failure is
    // reported with the usage.
    if (!read_flag(line, 'O', o.overwrite, error) || !read_flag(line, 'P', o.loop, error) ||
        !read_numbers(line, rules, o, error) || !read_rate(line, o, error) || !check_sound_part(o, error)) {
        return mix_usage_error(rules, error);
    }
    if (const std::string unknown = leftover_switch(line.view()); !unknown.empty()) {
        // Any switch text the readers left on the line is reported with the letters this program
        // knows.
        return mix_usage_error(rules, leftover_message(unknown, "OPLTNRBCSEIFYDK"));
    }
    // This compares /d and /k with their defaults, so /d11025 alone does not count as unused.
    o.raw_switch_unused = o.raw_layout == 0 && (o.raw_rate != 11025 || o.skip_bytes != 0);
    // The names are taken in order: movie, sound, output.
    o.movie = line.next_name();
    o.sound = line.next_name();
    o.output = line.next_name();
    if (o.movie.empty() || o.sound.empty() || o.output.empty())
        return mix_usage_error(rules, "Three names are needed.");
    // A fourth name is an error.
    const std::string extra = line.next_name();
    if (!extra.empty()) return mix_usage_error(rules, "Unexpected argument: " + extra);
    if (!split_offset(o.movie, o.movie_offset) ||
        (o.sound != "-" && !split_offset(o.sound, o.sound_offset))) {
        return mix_usage_error(
            rules, "A movie inside another file is named \"file|offset\" with an offset of 0 to 4294967295.");
    }
    return 0;
}

}  // namespace fw::tools
