// Option string and output rules of the converter dialog.
#include "kvtvideo/core/options/convert_options.h"

#include "kvtvideo/core/kind_table.h"

namespace kvt {

// Each control maps to one switch, in a fixed order. Text controls use append_text, so empty
// fields write nothing.
QString convert_options(const ConvertControls& c) {
    // Indexed by convert_format: 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo.
    static constexpr const char* kConvertFormats[] = {" /b8 /c1", " /b8 /c2", " /b16 /c1", " /b16 /c2"};
    QString out;
    if (c.overwrite) out += " /o";
    append_text(out, 'f', c.force);
    append_text(out, 'a', c.adjust);
    append_text(out, 's', c.start);
    append_text(out, 'e', c.end);
    append_text(out, 'x', c.crop_left);
    append_text(out, 'y', c.crop_top);
    append_text(out, 'w', c.crop_width);
    append_text(out, 'h', c.crop_height);
    append_text(out, '(', c.scaled_width);
    append_text(out, ')', c.scaled_height);
    append_text(out, '{', c.contrast);
    append_text(out, '}', c.black_clamp);
    append_text(out, '[', c.brightness);
    append_text(out, ']', c.gamma);
    append_text(out, ':', c.smooth);
    if (c.denoise) out += " /~1";
    append_deinterlace(out, c.deinterlace);
    // /v is written when video is off, so on the line the switch means "no video".
    if (!c.video) out += " /v";
    append_text(out, 'j', c.input_start_ms);
    append_text(out, 'k', c.input_end_ms);
    append_text(out, 'm', c.input_skip_bytes);
    append_text(out, 'r', c.convert_rate);
    if (c.convert_format >= 0 && c.convert_format < 4) out += kConvertFormats[c.convert_format];
    append_text(out, 'g', c.override_rate);
    // The override format is written counted from 1 (index 0 gives /l1), and read_convert_options
    // subtracts the 1 again.
    if (c.override_format >= 0 && c.override_format < 4) append_number(out, 'l', c.override_format + 1);
    // With audio off, /n-1 is written instead of the track text. On reading, -1 is the only value
    // that turns audio off.
    if (!c.audio)
        out += " /n-1";
    else
        append_text(out, 'n', c.track);
    append_text(out, 'q', c.palette_use);
    append_text(out, 'i', c.palette_begin);
    append_text(out, '$', c.palette_rotate);
    append_text(out, 'u', c.palette_every);
    // The file name is written only while its box is checked; on reading, the box is set from
    // whether a name is present.
    if (c.palette_from_file) append_text(out, '&', c.palette_file);
    if (c.system_colors == 1 || c.system_colors == 2) append_number(out, 'd', c.system_colors);
    // Halftoning is written only together with 256 colors.
    if (c.colors256 && (c.halftoning == 1 || c.halftoning == 2)) append_number(out, 't', c.halftoning);
    // One number holds two choices: the 256-color palette choice as 1 to 3, and the scaling type
    // as 100 or 200. Example: colors256 with eight_bit 2 and scaling_type 1 gives /z103; with
    // neither set nothing is written.
    const int z = (c.colors256 ? c.eight_bit + 1 : 0) + (c.scaling_type == 1   ? 100
                                                         : c.scaling_type == 2 ? 200
                                                                               : 0);
    if (z != 0) append_number(out, 'z', z);
    return out;
}

ConvertControls read_convert_options(const QString& options) {
    SwitchReader in(options);
    ConvertControls c;
    c.overwrite = in.flag('O');
    c.force = in.text('F');
    c.adjust = in.text('A');
    c.start = in.text('S');
    c.end = in.text('E');
    c.crop_left = in.text('X');
    c.crop_top = in.text('Y');
    c.crop_width = in.text('W');
    c.crop_height = in.text('H');
    c.scaled_width = in.text('(');
    c.scaled_height = in.text(')');
    c.contrast = in.text('{');
    c.black_clamp = in.text('}');
    c.brightness = in.text('[');
    c.gamma = in.text(']');
    c.smooth = in.text(':');
    c.denoise = in.number('~', 0) != 0;
    c.deinterlace = read_deinterlace(in);
    c.video = !in.flag('V');
    c.input_start_ms = in.text('J');
    c.input_end_ms = in.text('K');
    c.input_skip_bytes = in.text('M');
    c.convert_rate = in.text('R');
    const int32_t bits = in.number('B', 0);
    const int32_t channels = in.number('C', 0);
    // Buttons counted from 1; 0 is none.
    const int button = (bits == 8 ? 1 : bits == 16 ? 3 : 0) + channels / 2;
    c.convert_format = button >= 1 && button <= 4 ? button - 1 : -1;
    c.override_rate = in.text('G');
    const int32_t as = in.number('L', 0);
    c.override_format = as >= 1 && as <= 4 ? as - 1 : -1;
    const int32_t track = in.number('N', 0);
    // A missing /n reads as 0, so audio stays on with an empty track. Only positive numbers become
    // track text.
    c.audio = track != -1;
    c.track = track > 0 ? QString::number(track) : QString();
    c.palette_use = in.text('Q');
    c.palette_begin = in.text('I');
    c.palette_rotate = in.text('$');
    c.palette_every = in.text('U');
    c.palette_file = in.text('&');
    c.palette_from_file = !c.palette_file.isEmpty();
    const int32_t d = in.number('D', 0);
    c.system_colors = d == 1 || d == 2 ? d : 0;
    const int32_t t = in.number('T', 0);
    c.halftoning = t == 1 || t == 2 ? t : 0;
    int32_t z = in.number('Z', 0);
    // The hundreds are taken off first, so the remainder can pick the palette: 103 gives scaling
    // type 1, colors256 on and eight_bit 2.
    c.scaling_type = take_scaling_type(z);
    c.colors256 = z >= 1 && z <= 3;
    c.eight_bit = c.colors256 ? z - 1 : 0;
    return c;
}

// Types outside 1 to 10, "Default" among them, take the fallback. WAV needs video off and audio
// on; any other pair, even both off, gives AVI.
int convert_output_kind(int type, bool video, bool audio) {
    if (type > kTypeDefault && type < kTypeCount) return type + 2;
    return video || !audio ? kKindAvi : kKindWav;
}

void apply_output_type(int type, ConvertControls& c) {
    // AVI and every type after WAV turn video on; FLC and the image types turn audio off; WAV
    // forces sound only; FLC and GIF force 256 colors. Every other box is left as it is.
    if (type == kTypeAvi || type > kTypeWav) c.video = true;
    if (type >= kTypeFlc) c.audio = false;
    if (type == kTypeWav) {
        c.video = false;
        c.audio = true;
    }
    if (type == kTypeFlc || type == kTypeGif) c.colors256 = true;
}

// This mirrors apply_output_type: a toggle resets the type only when that type forces the box.
// Example: toggling audio with BMP chosen returns true.
bool toggle_resets_type(ConvertToggle toggle, int type) {
    switch (toggle) {
        case ConvertToggle::video:
            return type == kTypeAvi;
        case ConvertToggle::colors256:
            return type == kTypeFlc || type == kTypeGif;
        case ConvertToggle::audio:
            return type > kTypeWav;
    }
    // Reached only for a value outside the enum.
    return false;
}

}  // namespace kvt
