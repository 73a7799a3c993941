// The Zembra compressor dialog's controls as data, and their option string.
#pragma once

#include <QString>

#include "kvtvideo/core/options/compress_switch_line.h"

namespace kvt {

inline constexpr char kZembCompKey[] = "ZembComp";
inline constexpr char kZembCompDefault[] = "/l104";

enum class ZembRate { bytes, percent, lossless };

struct ZembControls {
    ZembRate rate = ZembRate::bytes;
    QString rate_bytes = "250000";
    QString rate_percent;
    bool peak_multiple = true;
    QString peak_multiple_text = "3.0";
    QString peak_bytes;
    bool overwrite = false;
    bool audio = true;
    bool orvo_audio = false;
    QString audio_level = "0";
    QString preview = "8";
    QString force, adjust, key_changed, key_every;
    int scaling_compression = 0;  // 0 none, 1 "Interlaced", 2 "Doubled"
    QString crop_left, crop_top, crop_width, crop_height;
    QString scaled_width, scaled_height;
    QString contrast, black_clamp, brightness, gamma, smooth;
    bool denoise = false;
    Deinterlace deinterlace;
    QString start, end;
    QString sound_rate;
    int sound_format = -1;
    QString palette_use, palette_begin, palette_rotate, palette_every;
    bool palette_from_file = false;  // else "The input file"
    QString palette_file;
    int system_colors = 0;  // "On new palettes", "Always", "Never"
    int halftoning = 0;     // "On high-color", "Always", "Never"
    int scaling_type = 0;
    int eight_bit = 0;  // "Use existing palette", "Create new", "New on changes"

    bool operator==(const ZembControls&) const = default;
};

QString zemb_options(const ZembControls& c);
ZembControls read_zemb_options(const QString& options);

}  // namespace kvt
