// The Orvo compressor dialog's controls as data, and their option string.
#pragma once

#include <QString>

#include "kvtvideo/core/options/compress_switch_line.h"

namespace kvt {

inline constexpr char kOrvoCompKey[] = "OrvoComp";

// The "Scaling compression:" list.
inline constexpr const char* kOrvoScalingCompression[] = {
    "No scaling",       "2x height doubled",         "2x height interlaced",
    "2x width doubled", "2x width & height doubled", "2x width & height interlaced"};

struct OrvoControls {
    bool rate_in_bytes = true;  // else the percent box
    QString rate_bytes = "400000";
    QString rate_percent;
    bool peak_multiple = true;  // else the specific-bytes box
    QString peak_multiple_text = "3.0";
    QString peak_bytes;
    bool overwrite = false;
    bool audio = true;
    QString audio_level = "4";
    QString preview = "8";
    QString contrast, black_clamp, brightness, gamma, smooth;
    bool denoise = false;
    Deinterlace deinterlace;
    QString force, adjust, key_changed, key_every;
    int scaling_type = 0;  // 0 bi-cubic, 1 bi-linear, 2 dupes/drops
    bool alpha = false;
    int scaling_compression = 0;  // index into kOrvoScalingCompression
    bool grayscale = false;
    QString crop_left, crop_top, crop_width, crop_height;
    QString scaled_width, scaled_height;
    QString start, end;
    QString sound_rate;
    int sound_format = -1;  // 0 8-bit/mono ... 3 16-bit/stereo, -1 none

    bool operator==(const OrvoControls&) const = default;
};

// The option string, switches in the dialog's fixed order.
QString orvo_options(const OrvoControls& c);
// The controls an option string sets (missing switches take the defaults).
OrvoControls read_orvo_options(const QString& options);

}  // namespace kvt
