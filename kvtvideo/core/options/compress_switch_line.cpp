// Switch strings of the option dialogs.
#include "kvtvideo/core/options/compress_switch_line.h"

#include <cstring>

#include "kvt_strings.h"

namespace kvt {

// The GetSwitch* readers take a C string, so the line is kept as local 8-bit bytes with a closing
// NUL. line_ is the buffer they change as they take switches off.
SwitchReader::SwitchReader(const QString& options) {
    const QByteArray bytes = options.toLocal8Bit();
    line_.assign(bytes.begin(), bytes.end());
    line_.push_back('\0');
}

// Reads work on line_ itself, so one read can change what later reads find.
bool SwitchReader::flag(char letter) { return GetSwitch(line_.data(), letter) != 0; }

int32_t SwitchReader::number(char letter, int32_t def) { return GetSwitchNum(line_.data(), letter, def); }

bool SwitchReader::has(char letter) const {
    // has works on a copy, so the switch stays on line_ for later reads and the method can be
    // const.
    std::vector<char> copy = line_;
    std::vector<char> value(copy.size() + 1);
    return GetSwitchStr(copy.data(), letter, value.data(), "") != 0;
}

QString SwitchReader::text(char letter, const QString& def) {
    // A value is never longer than the line it was taken from.
    std::vector<char> value(line_.size() + 1);
    // A zero result means the switch is missing; `def` is returned then, not the empty default
    // given to GetSwitchStr.
    if (GetSwitchStr(line_.data(), letter, value.data(), "") == 0) return def;
    return QString::fromLocal8Bit(value.data());
}

SwitchReader::Fraction SwitchReader::fraction(char letter, int32_t def_numerator, uint32_t def_denominator) {
    // f starts with the defaults, so it holds them if the reader leaves it unchanged.
    Fraction f{def_numerator, def_denominator};
    GetSwitchFractional(line_.data(), letter, &f.numerator, &f.denominator, def_numerator, def_denominator);
    return f;
}

void append_text(QString& out, char letter, const QString& value) {
    QString v = value;
    // Quotes are removed before the empty check, so a value made only of quotes writes nothing.
    v.remove('"');
    if (v.isEmpty()) return;
    const bool blank = v.contains(' ') || v.contains('\t');
    out += QString(" /") + QChar(letter) + (blank ? '"' + v + '"' : v);
}

void append_number(QString& out, char letter, long long value) {
    out += QString(" /") + QChar(letter) + QString::number(value);
}

PeakBoxes peak_boxes(SwitchReader::Fraction peak) {
    // A zero denominator gives 0.0 instead of dividing by zero. Example: 25/10 is 2.5, giving
    // {true, "2.5"}; 48000/1 gives {false, "48000"}; exactly 10 still counts as a multiple,
    // "10.0".
    const double value = peak.denominator ? double(peak.numerator) / peak.denominator : 0.0;
    if (value <= 10.0) return {true, QString::asprintf("%.1f", value)};
    return {false, QString::number(static_cast<long long>(value))};
}

void append_compressor_sound_format(QString& out, int format) {
    static constexpr const char* kWritten[] = {" /b8 /c1", " /b8 /c2", " /b16 /c1", " /b16 /c2"};
    if (format >= 0 && format < 4) out += kWritten[format];
}

int read_compressor_sound_format(SwitchReader& in) {
    const int32_t bits = in.number('B', 0);
    const int32_t channels = in.number('C', 0);
    const int stereo = channels == 2 ? 1 : 0;
    if (bits != 0) {
        // (bits / 8) & ~1 maps 8 to 0 and 16 to 2, and stereo adds 1: /b16 /c2 gives 3. A /b32
        // gives 4 + stereo, which falls outside the range and returns -1.
        const int format = stereo + ((bits / 8) & ~1);
        return format >= 0 && format < 4 ? format : -1;
    }
    // Without /b, a /c alone gives 0 (mono) or 1 (stereo); with neither the result is -1. Only a
    // channel count of exactly 2 counts as stereo.
    return channels != 0 ? stereo : -1;
}

void append_deinterlace(QString& out, const Deinterlace& d) {
    // The lines choice sits in the low bits and blending adds 8: even lines blended gives /;9.
    // Both off writes nothing.
    const int value = d.lines + (d.blended ? 8 : 0);
    if (value != 0) append_number(out, ';', value);
}

Deinterlace read_deinterlace(SwitchReader& in) {
    const int32_t value = in.number(';', 0);
    Deinterlace d;
    // Only low-bit values 1 and 2 set the lines; any other low value leaves 0, while bit 8 is read
    // on its own.
    if ((value & 7) == 1) d.lines = 1;
    if ((value & 7) == 2) d.lines = 2;
    d.blended = (value & 8) != 0;
    return d;
}

// The hundreds hold the type: 203 becomes 3 with type 2, 101 becomes 1 with type 1. Values of 200
// and above are reduced modulo 200, so 405 becomes 5.
int take_scaling_type(int32_t& z) {
    if (z >= 200) {
        z %= 200;
        return 2;
    }
    if (z >= 100) {
        z -= 100;
        return 1;
    }
    return 0;
}

}  // namespace kvt
