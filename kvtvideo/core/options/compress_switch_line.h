// Reading and writing the switch strings the option dialogs keep: the
// readers are the suite's own switch readers, so a string reads back here
// exactly as the tools read it.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace kvt {

// A saved option string being decoded. Each read takes the first fitting
// switch off the line, as the tools do.
class SwitchReader {
public:
    explicit SwitchReader(const QString& options);

    bool flag(char letter);
    int32_t number(char letter, int32_t def);
    // Whether a /<letter> switch is there at all (it stays on the line).
    bool has(char letter) const;
    // The value of a text switch, quotes removed; `def` when missing.
    QString text(char letter, const QString& def = {});
    struct Fraction {
        int32_t numerator;
        uint32_t denominator;
    };
    Fraction fraction(char letter, int32_t def_numerator, uint32_t def_denominator);

private:
    std::vector<char> line_;
};

// Appends " /<letter><value>" when the value is not empty. A value holding a
// blank is written in double quotes so it stays one switch; double quotes in
// the value itself can't be passed on and are dropped.
void append_text(QString& out, char letter, const QString& value);
// Appends " /<letter><value>".
void append_number(QString& out, char letter, long long value);

// The "Scaling type..." pop-up entries.
inline constexpr const char* kScalingTypes[] = {"Highest quality (bi-cubic)", "Medium quality (bi-linear)",
                                                "Low quality (dupes or drops pixels)"};

// A peak rate read back: up to 10 is a multiple ("%.1f"), above it bytes.
struct PeakBoxes {
    bool multiple;
    QString text;
};
PeakBoxes peak_boxes(SwitchReader::Fraction peak);

// The four sound-format buttons of the compressors (0 8-bit/mono ...
// 3 16-bit/stereo, -1 none): written as /b and /c.
void append_compressor_sound_format(QString& out, int format);
int read_compressor_sound_format(SwitchReader& in);

// De-interlacing: lines 0 none, 1 even, 2 odd; plus blended.
struct Deinterlace {
    int lines = 0;
    bool blended = false;
    bool operator==(const Deinterlace&) const = default;
};
void append_deinterlace(QString& out, const Deinterlace& d);
Deinterlace read_deinterlace(SwitchReader& in);

// The scaling type hidden in a /z value: strips it off and returns it.
int take_scaling_type(int32_t& z);

}  // namespace kvt
