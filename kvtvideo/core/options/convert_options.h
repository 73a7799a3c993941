// The converter dialog's controls as data, their option string, and the
// output kind the dialog's choices give.
#pragma once

#include <QString>

#include "kvtvideo/core/options/compress_switch_line.h"

namespace kvt {

inline constexpr char kOrvoConvKey[] = "OrvoConv";
inline constexpr char kOrvoConvDefault[] = "/z";

// "Output type..." entries; type t above 0 writes kind t + 2 of the kind table.
inline constexpr const char* kConvertOutputTypes[] = {"Default",    "AVI file",  "WAV file",   "FLC file",
                                                      "BMP files",  "GIF files", "JPEG files", "TGA files",
                                                      "TIFF files", "PCX files", "PNG files"};
enum ConvertOutputType {
    kTypeDefault = 0,
    kTypeAvi,
    kTypeWav,
    kTypeFlc,
    kTypeBmp,
    kTypeGif,
    kTypeJpeg,
    kTypeTga,
    kTypeTiff,
    kTypePcx,
    kTypePng,
    kTypeCount
};

struct ConvertControls {
    bool overwrite = false;
    QString force, adjust;
    QString start, end;
    QString crop_left, crop_top, crop_width, crop_height;
    QString scaled_width, scaled_height;
    QString contrast, black_clamp, brightness, gamma, smooth;
    bool denoise = false;
    Deinterlace deinterlace;
    bool video = true;
    QString input_start_ms, input_end_ms, input_skip_bytes;
    QString convert_rate;
    int convert_format = -1;  // "To 8-bit/mono" ... "To 16-bit/stereo", -1 none
    QString override_rate;
    int override_format = -1;  // "As 8-bit/mono" ... "As 16-bit/stereo", -1 none
    bool audio = true;
    QString track;
    QString palette_use, palette_begin, palette_rotate, palette_every;
    bool palette_from_file = false;
    QString palette_file;
    int system_colors = 0;  // 0 none, 1 "Always", 2 "Never"
    bool colors256 = false;
    int halftoning = 0;  // 0 none, 1 "Always", 2 "Never"
    int eight_bit = 0;   // "Use existing palette", "Create new", "New on changes"
    int scaling_type = 0;

    bool operator==(const ConvertControls&) const = default;
};

QString convert_options(const ConvertControls& c);
ConvertControls read_convert_options(const QString& options);

// The kind-table index of the output: the type's own kind, or for "Default"
// WAV when only sound is converted and AVI otherwise.
int convert_output_kind(int type, bool video, bool audio);

// What choosing an output type does to the check boxes.
void apply_output_type(int type, ConvertControls& c);
// Whether toggling a check box takes the type back to "Default".
enum class ConvertToggle { video, colors256, audio };
bool toggle_resets_type(ConvertToggle toggle, int type);

}  // namespace kvt
