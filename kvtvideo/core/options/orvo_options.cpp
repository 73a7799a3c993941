// Option string of the Orvo compressor dialog.
#include "kvtvideo/core/options/orvo_options.h"

namespace kvt {

// Turns the Orvo compressor controls into a switch string and reads one back into controls. The
// writer emits lower-case switches in a fixed order, and the reader looks up the same switches by
// upper-case letter, with defaults for missing ones. Radio choices decide which of two text boxes
// feeds the /d and /m switches. Several controls share one number: scaling type and alpha go into
// /z, and scaling compression and grayscale go into /i.
QString orvo_options(const OrvoControls& c) {
    QString out;
    out += " /d" + (c.rate_in_bytes ? c.rate_bytes : c.rate_percent);
    out += " /m" + (c.peak_multiple ? c.peak_multiple_text : c.peak_bytes);
    if (c.overwrite) out += " /o";
    // Audio off is written as /l-1, which the reader turns back into audio off with an empty level
    // box.
    if (!c.audio)
        out += " /l-1";
    else
        append_text(out, 'l', c.audio_level);
    append_text(out, 'p', c.preview);
    append_text(out, '{', c.contrast);
    append_text(out, '}', c.black_clamp);
    append_text(out, '[', c.brightness);
    append_text(out, ']', c.gamma);
    append_text(out, ':', c.smooth);
    if (c.denoise) out += " /~1";
    append_deinterlace(out, c.deinterlace);
    append_text(out, 'f', c.force);
    append_text(out, 'a', c.adjust);
    append_text(out, 'j', c.key_changed);
    append_text(out, 'k', c.key_every);
    // Scaling type is the hundreds digit and alpha adds 1000; bi-linear with alpha gives 1100. A
    // value of 0 is left out.
    const int z = (c.scaling_type == 1 ? 100 : c.scaling_type == 2 ? 200 : 0) + (c.alpha ? 1000 : 0);
    if (z != 0) append_number(out, 'z', z);
    // Compression index plus 100 for grayscale; "2x width doubled" (3) in grayscale gives /i103.
    const int i = c.scaling_compression + (c.grayscale ? 100 : 0);
    if (i != 0) append_number(out, 'i', i);
    append_text(out, 'x', c.crop_left);
    append_text(out, 'y', c.crop_top);
    append_text(out, 'w', c.crop_width);
    append_text(out, 'h', c.crop_height);
    append_text(out, '(', c.scaled_width);
    append_text(out, ')', c.scaled_height);
    append_text(out, 's', c.start);
    append_text(out, 'e', c.end);
    append_text(out, 'r', c.sound_rate);
    append_compressor_sound_format(out, c.sound_format);
    return out;
}

OrvoControls read_orvo_options(const QString& options) {
    SwitchReader in(options);
    OrvoControls c;
    const int32_t rate = in.number('D', 400000);
    // A /d above 200 is a byte rate and fills the bytes box; 200 or less is a percent, so /d150
    // fills the percent box with "150".
    c.rate_in_bytes = rate > 200;
    c.rate_bytes = c.rate_in_bytes ? QString::number(rate) : QString();
    c.rate_percent = c.rate_in_bytes ? QString() : QString::number(rate);
    const PeakBoxes peak = peak_boxes(in.fraction('M', 3, 1));
    c.peak_multiple = peak.multiple;
    c.peak_multiple_text = peak.multiple ? peak.text : QString();
    c.peak_bytes = peak.multiple ? QString() : peak.text;
    c.overwrite = in.flag('O');
    const int32_t level = in.number('L', 4);
    c.audio = level != -1;
    c.audio_level = c.audio ? QString::number(level) : QString();
    c.preview = in.text('P', "8");
    c.contrast = in.text('{');
    c.black_clamp = in.text('}');
    c.brightness = in.text('[');
    c.gamma = in.text(']');
    c.smooth = in.text(':');
    c.denoise = in.number('~', 0) != 0;
    c.deinterlace = read_deinterlace(in);
    c.force = in.text('F');
    c.adjust = in.text('A');
    c.key_changed = in.text('J');
    c.key_every = in.text('K');
    const int32_t z = in.number('Z', 0);
    // Decoding /z: 1100 gives alpha on, then 1100 % 1000 = 100, which is bi-linear; below 100 is
    // bi-cubic, 200 or more is dupes/drops.
    c.alpha = z / 1000 != 0;
    const int32_t type = z % 1000;
    c.scaling_type = type < 100 ? 0 : type < 200 ? 1 : 2;
    const int32_t i = in.number('I', 0);
    c.grayscale = i > 99;
    // Grayscale is any value above 99. The index is the last two digits, and 0 is used when they
    // fall outside 0 to 5; /i103 gives grayscale with index 3.
    c.scaling_compression = i % 100 > 5 || i % 100 < 0 ? 0 : i % 100;
    c.crop_left = in.text('X');
    c.crop_top = in.text('Y');
    c.crop_width = in.text('W');
    c.crop_height = in.text('H');
    c.scaled_width = in.text('(');
    c.scaled_height = in.text(')');
    c.start = in.text('S');
    c.end = in.text('E');
    c.sound_rate = in.text('R');
    c.sound_format = read_compressor_sound_format(in);
    return c;
}

}  // namespace kvt
