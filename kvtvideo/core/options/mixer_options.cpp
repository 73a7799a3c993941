// Mixer option strings. The Orvo and Zembra mixers share every switch but the
// compression level, which the Zembra mixer always writes as a number.
#include "kvtvideo/core/options/mixer_options.h"

#include <cstdlib>

#include "kvtvideo/core/options/player_switch_line.h"

namespace kvt::options {

namespace {

// Added to the Zembra level when Orvo audio is on: kZembraMixerDefaults "/l104" means level 4 with
// Orvo audio.
constexpr int kOrvoAudio = 100;
constexpr int kTreatAsCount = 5;

struct SoundFormat {
    int bits, channels;
};
// Indexed by out_format - 1, in the order of the MixerState buttons.
constexpr SoundFormat kFormats[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}};

// Everything after the level, in the order written.
void put_rest(std::string& out, const MixerState& s) {
    put_text(out, 't', s.track);
    put_text(out, 'f', s.frame_rate);
    put_text(out, 'n', s.start_frame);
    put_text(out, 'r', s.out_rate);
    // out_format 0, or any value outside 1 to 4, writes no /b or /c.
    if (s.out_format >= 1 && s.out_format <= 4) {
        const SoundFormat f = kFormats[s.out_format - 1];
        put_number(out, 'b', f.bits);
        put_number(out, 'c', f.channels);
    }
    put_text(out, 'd', s.in_rate);
    put_text(out, 's', s.start_ms);
    put_text(out, 'e', s.end_ms);
    put_text(out, 'i', s.in_track);
    put_text(out, 'k', s.skip);
    if (s.treat_as >= 1 && s.treat_as <= kTreatAsCount) put_number(out, 'y', s.treat_as);
}

void take_rest(SwitchLine& line, MixerState& s) {
    s.track = line.text('T');
    s.frame_rate = line.text('F');
    s.start_frame = line.text('N');
    s.out_rate = line.text('R');
    const int bits = line.number('B');
    const int channels = line.number('C');
    // 8 bits gives 1 and 16 gives 3, plus 1 for stereo: /b16 /c2 gives 4. With neither switch the
    // result is 0, which means none.
    const int format = (bits == 8 ? 1 : bits == 16 ? 3 : 0) + channels / 2;
    s.out_format = format >= 0 && format <= 4 ? format : 0;
    s.in_rate = line.text('D');
    s.start_ms = line.text('S');
    s.end_ms = line.text('E');
    s.in_track = line.text('I');
    s.skip = line.text('K');
    const int y = line.number('Y');
    s.treat_as = y >= 1 && y <= kTreatAsCount ? y : 0;
}

}  // namespace

std::string write_orvo_mixer(const MixerState& s) {
    std::string out;
    // Flags come first, then the level, then the shared switches; the readers take them in the
    // same order.
    put_flag(out, 'o', s.overwrite);
    put_flag(out, 'p', s.loop);
    put_text(out, 'l', s.level);
    put_rest(out, s);
    return out;
}

MixerState read_orvo_mixer(const std::string& options) {
    SwitchLine line(options);
    MixerState s;
    s.overwrite = line.flag('O');
    s.loop = line.flag('P');
    // A missing level reads as "4", the same level the Zembra writer uses when the text is empty.
    s.level = line.text('L', "4");
    take_rest(line, s);
    return s;
}

std::string write_zembra_mixer(const MixerState& s) {
    std::string out;
    put_flag(out, 'o', s.overwrite);
    put_flag(out, 'p', s.loop);
    // An empty level writes 4; atoi turns text that is not a number into 0.
    const int level = s.level.empty() ? 4 : std::atoi(s.level.c_str());
    // The level fills the ones and tens, and Orvo audio adds 100: level 4 with Orvo audio gives
    // /l104.
    out += " /l" + std::to_string(level + (s.orvo_audio ? kOrvoAudio : 0));
    put_rest(out, s);
    return out;
}

MixerState read_zembra_mixer(const std::string& options) {
    SwitchLine line(options);
    MixerState s;
    s.overwrite = line.flag('O');
    s.loop = line.flag('P');
    // A missing /l reads as 0, so the level is "0" with no Orvo audio, unlike the Orvo reader's
    // "4".
    const int l = line.number('L', 0);
    s.orvo_audio = l / kOrvoAudio != 0;
    // Values below 200 keep their last two digits: 104 gives 4. Higher values lose 100 first: 250
    // gives 150, then 50.
    s.level = std::to_string((l < 200 ? l : l - kOrvoAudio) % kOrvoAudio);
    take_rest(line, s);
    return s;
}

}  // namespace kvt::options
