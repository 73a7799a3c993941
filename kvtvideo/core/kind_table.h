// Output kinds (default extensions and save-dialog filters) and the main
// file filter of the browser.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace kvt {

enum OutputKind {
    kKindOrv,
    kKindZmb,
    kKindLst,
    kKindAvi,
    kKindWav,
    kKindFlc,
    kKindBmp,
    kKindGif,
    kKindJpg,
    kKindTga,
    kKindTif,
    kKindPcx,
    kKindPng,
    kKindExe,
    kKindCount
};

struct KindEntry {
    const char* extension;
    const char* filter_text;      // the kind's files, as shown
    const char* filter_patterns;  // ';'-separated
};

const std::array<KindEntry, kKindCount>& kind_table();

// The four save-dialog entries of a kind: its text and patterns, then
// "All files (*.*)" and "*.*".
QStringList save_filter_entries(int kind);

struct MainFilter {
    const char* text;
    const char* patterns;
};
// The browser's filters; entry 1 (graphics) is the one selected at start.
const std::array<MainFilter, 6>& main_filters();
inline constexpr int kStartFilter = 1;

// A ';'-separated pattern list as name filters ("*.*" matches every name).
QStringList name_filters(const QString& patterns);
// "text (patterns)" lines as QFileDialog takes them.
QString qt_filter(const QString& text, const QString& patterns);

// The name with the kind's extension (see the .cpp for the rules).
QString default_output_name(const QString& name, int kind);

}  // namespace kvt
