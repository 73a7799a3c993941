// The output kind table and the browser's main filter.
#include "kvtvideo/core/kind_table.h"

#include <QFileInfo>

namespace kvt {

const std::array<KindEntry, kKindCount>& kind_table() {
    // Rows follow the OutputKind order, so a kind value indexes its own row and kKindCount sizes
    // the array.
    static const std::array<KindEntry, kKindCount> table = {{
        {"orv", "Orvo Video files (*.orv)", "*.orv"},
        {"zmb", "Zembra Video files (*.zmb)", "*.zmb"},
        {"lst", "List files (*.lst)", "*.lst;*.list"},
        {"avi", "AVI files (*.avi)", "*.avi"},
        {"wav", "WAV files (*.wav)", "*.wav"},
        {"flc", "FLC files (*.flc)", "*.flc"},
        {"bmp", "BMP files (*.bmp)", "*.bmp"},
        {"gif", "GIF files (*.gif)", "*.gif"},
        {"jpg", "JPEG files (*.jpg)", "*.jpg"},
        {"tga", "TGA files (*.tga)", "*.tga"},
        {"tif", "TIFF files (*.tif)", "*.tif"},
        {"pcx", "PCX files (*.pcx)", "*.pcx"},
        {"png", "PNG files (*.png)", "*.png"},
        {"exe", "Program files (*.exe)", "*.exe"},
    }};
    return table;
}

QStringList save_filter_entries(int kind) {
    // at() throws std::out_of_range for a kind outside the table instead of reading past it.
    const KindEntry& k = kind_table().at(static_cast<size_t>(kind));
    return {k.filter_text, k.filter_patterns, "All files (*.*)", "*.*"};
}

// The media and graphics entries also show YUV4MPEG2 clips (last pattern),
// which every tool here reads.
const std::array<MainFilter, 6>& main_filters() {
    // A pattern list may differ from its shown text. The media and graphics lists also take *.exe,
    // *.list and *.y4m, so program files, long-named lists and clips can be picked. A trailing ';'
    // leaves an empty piece that name_filters skips.
    static const std::array<MainFilter, 6> filters = {{
        {"All media files "
         "(*.orv;*.zmb;*.wav;*.avi;*.mov;*.qt*;*.lst;*.flc;*.fli;*.bmp;*.gif;*.psd;*.tga;*.pcx;"
         "*.tif*;*.sgi;*.png;*.pic*;*.jpg;*.jpeg;*.mp4;*.dv*;*.mpg;*.mpeg;*.rla;*.swf;*.mp3;*.raw)",
         "*.orv;*.zmb;*.wav;*.mp3;*.avi;*.mov;*.qt*;*.flc;*.fli;*.bmp;*.gif;*.psd;*.tga;*.pcx;*.tif*;*.lst;*."
         "list;"
         "*.sgi;*.png;*.pic*;*.jpg;*.jpeg;*.mp4;*.dv*;*.mpg;*.mpeg;*.rla;*.swf;*.exe;*.avs;*.rlst;*.raw;"
         "*.y4m;"},
        {"All graphics files "
         "(*.orv;*.zmb;*.avi;*.mov;*.qt*;*.lst;*.flc;*.fli;*.bmp;*.gif;*.psd;*.tga;*.pcx;*.tif*;"
         "*.sgi;*.png;*.pic*;*.jpg;*.jpeg;*.mp4;*.dv*;*.mpg;*.mpeg;*.rla;*.swf)",
         "*.orv;*.zmb;*.avi;*.mov;*.qt*;*.flc;*.fli;*.bmp;*.gif;*.psd;*.tga;*.pcx;*.tif*;*.sgi;*.png;*.lst;*."
         "list;"
         "*.pic*;*.jpg;*.jpeg;*.mp4;*.dv*;*.mpg;*.mpeg;*.rla;*.swf;*.exe;"
         "*.y4m;"},
        {"All sound files (*.orv;*.zmb;*.wav;*.mp3;*.avi;*.mov;*.qt*;*.lst;*.mp4;*.dv*;*.raw)",
         "*.orv;*.zmb;*.wav;*.mp3;*.avi;*.mov;*.qt*;*.lst;*.list;*.mp4;*.dv*;*.raw;*.exe"},
        {"Orvo files (*.orv)", "*.orv;*.exe"},
        {"Zembra files (*.zmb)", "*.zmb;*.exe"},
        {"All files (*.*)", "*.*"},
    }};
    return filters;
}

QStringList name_filters(const QString& patterns) {
    QStringList out;
    // SkipEmptyParts drops the empty piece after a trailing ';'. "*.*" becomes "*" so that names
    // without a dot also match.
    for (const QString& p : patterns.split(';', Qt::SkipEmptyParts)) out << (p == "*.*" ? QString("*") : p);
    return out;
}

QString qt_filter(const QString& text, const QString& patterns) {
    // For example, ("Orvo files (*.orv)", "*.orv;*.exe") gives "Orvo files (*.orv) (*.orv *.exe)".
    return text + " (" + name_filters(patterns).join(' ') + ")";
}

// Replaces the extension (or adds one), drops every '?' (left by a numbered
// sequence's pattern), and puts "New_" in front of the file name when the
// result would be the input itself.
QString default_output_name(const QString& name, int kind) {
    const QString extension = kind_table().at(static_cast<size_t>(kind)).extension;
    const qsizetype slash = name.lastIndexOf('/');
    const qsizetype dot = name.lastIndexOf('.');
    // A dot counts only after the last slash, so "dir.v2/clip" as orv becomes "dir.v2/clip.orv"
    // instead of losing the folder's ".v2".
    QString out = (dot > slash ? name.left(dot) : name) + "." + extension;
    out.remove('?');
    // The comparison ignores case: "A.ORV" as orv gives "A.orv", which equals the input, so the
    // result is "New_A.orv".
    if (out.compare(name, Qt::CaseInsensitive) == 0) {
        // lastIndexOf returns -1 when there is no slash, so cut becomes 0 and "New_" goes at the
        // very start.
        const qsizetype cut = out.lastIndexOf('/') + 1;
        out.insert(cut, "New_");
    }
    return out;
}

}  // namespace kvt
