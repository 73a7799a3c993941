// Option string of the Zembra compressor dialog.
#include "kvtvideo/core/options/zemb_options.h"

namespace kvt {

namespace {

// The /z value of each "On 8-bit input file:" button.
constexpr int kEightBitValue[] = {0, 2, 3};

}  // namespace

// Turns the Zembra compressor controls into a switch string and reads one back. The writer emits
// lower-case switches in a fixed order, and the reader looks them up by upper-case letter with
// defaults. The rate radio picks bytes, percent or lossless for /n. The audio level carries an
// Orvo-audio flag in its hundreds. The 8-bit button and scaling type share /z. Choice fields are
// written only when their values are known, and reading maps unknown values to the first choice.
QString zemb_options(const ZembControls& c) {
    QString out;
    switch (c.rate) {
        case ZembRate::bytes:
            out += " /n" + c.rate_bytes;
            break;
        case ZembRate::percent:
            out += " /n" + c.rate_percent;
            break;
        case ZembRate::lossless:
            // Lossless is stored as /n0, which the reader maps back to the lossless choice.
            out += " /n0";
            break;
    }
    out += " /m" + (c.peak_multiple ? c.peak_multiple_text : c.peak_bytes);
    if (c.overwrite) out += " /o";
    if (c.audio) {
        const QString level = c.audio_level.trimmed();
        // An empty level box counts as 4, and Orvo audio adds 100; level 4 with Orvo audio gives
        // /l104.
        append_number(out, 'l', (level.isEmpty() ? 4 : level.toInt()) + (c.orvo_audio ? 100 : 0));
    } else {
        out += " /l-1";
    }
    append_text(out, 'v', c.preview);
    append_text(out, 'f', c.force);
    append_text(out, 'a', c.adjust);
    append_text(out, 'j', c.key_changed);
    append_text(out, 'k', c.key_every);
    // Only the two real choices are written; "none" and unknown values write nothing.
    if (c.scaling_compression == 1 || c.scaling_compression == 2)
        append_number(out, 'p', c.scaling_compression);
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
    append_text(out, 's', c.start);
    append_text(out, 'e', c.end);
    append_text(out, 'r', c.sound_rate);
    append_compressor_sound_format(out, c.sound_format);
    append_text(out, 'q', c.palette_use);
    append_text(out, 'i', c.palette_begin);
    append_text(out, '$', c.palette_rotate);
    append_text(out, 'u', c.palette_every);
    // The file name is written only when "from file" is chosen; the reader sets that choice from a
    // non-empty /&.
    if (c.palette_from_file) append_text(out, '&', c.palette_file);
    if (c.system_colors == 1 || c.system_colors == 2) append_number(out, 'd', c.system_colors);
    if (c.halftoning == 1 || c.halftoning == 2) append_number(out, 't', c.halftoning);
    // Button index 0, 1, 2 maps to /z values 0, 2, 3; any other index counts as 0.
    const int eight_bit = c.eight_bit >= 0 && c.eight_bit < 3 ? kEightBitValue[c.eight_bit] : 0;
    // "Create new" (value 2) with bi-linear scaling (type 1) gives 2 + 100 = /z102.
    const int z = eight_bit + (c.scaling_type == 1 ? 100 : c.scaling_type == 2 ? 200 : 0);
    if (z != 0) append_number(out, 'z', z);
    return out;
}

ZembControls read_zemb_options(const QString& options) {
    SwitchReader in(options);
    ZembControls c;
    const int32_t rate = in.number('N', 250000);
    // /n0 reads as lossless, above 200 as bytes, and anything else as percent. A missing /n gives
    // 250000 bytes.
    c.rate = rate == 0 ? ZembRate::lossless : rate > 200 ? ZembRate::bytes : ZembRate::percent;
    c.rate_bytes = c.rate == ZembRate::bytes ? QString::number(rate) : QString();
    c.rate_percent = c.rate == ZembRate::percent ? QString::number(rate) : QString();
    const PeakBoxes peak = peak_boxes(in.fraction('M', 3, 1));
    c.peak_multiple = peak.multiple;
    c.peak_multiple_text = peak.multiple ? peak.text : QString();
    c.peak_bytes = peak.multiple ? QString() : peak.text;
    c.overwrite = in.flag('O');
    // A missing /l reads as level 0 with audio on.
    int32_t level = in.number('L', 0);
    c.audio = level != -1;
    if (c.audio) {
        // Values of 200 and up are lowered by 100 before the hundreds are read: 104 gives Orvo
        // audio with "4", and 250 becomes 150, giving Orvo audio with "50".
        if (level > 199) level -= 100;
        c.orvo_audio = level / 100 != 0;
        c.audio_level = QString::number(level % 100);
    } else {
        c.audio_level.clear();
    }
    c.preview = in.text('V', "8");
    c.force = in.text('F');
    c.adjust = in.text('A');
    c.key_changed = in.text('J');
    c.key_every = in.text('K');
    const int32_t p = in.number('P', 0);
    // Only 1 and 2 are kept; anything else reads as no scaling compression.
    c.scaling_compression = p == 1 || p == 2 ? p : 0;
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
    c.start = in.text('S');
    c.end = in.text('E');
    c.sound_rate = in.text('R');
    c.sound_format = read_compressor_sound_format(in);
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
    c.scaling_type = take_scaling_type(z);
    // A z of 1 to 3 maps to button z - 1, so a written 2 or 3 reads back as button 1 or 2; any
    // other value gives button 0.
    c.eight_bit = z >= 1 && z <= 3 ? z - 1 : 0;
    return c;
}

}  // namespace kvt
