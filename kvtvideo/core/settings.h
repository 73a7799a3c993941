// The front end's values in the user's profile (section "Framewright"),
// read at start and written back when the main window closes.
#pragma once

#include <QString>

namespace kvt {

inline constexpr char kProfileSection[] = "Framewright";
inline constexpr char kBuildDate[] = "2003-08-27";

struct Settings {
    QString orvo_comp;                        // "OrvoComp"
    QString zemb_comp = "/l104";              // "ZembComp"
    QString orvo_conv = "/z";                 // "OrvoConv"
    QString orvo_mix;                         // "OrvoMix"
    QString zemb_mix = "/l104";               // "ZembMix"
    QString orvo_play;                        // "OrvoPlay"
    QString zemb_play;                        // "ZembPlay"
    QString path;                             // "Path": the folder last shown
    int x = 100, y = 100;                     // "X", "Y"
    int w = 0, h = 0;                         // "W", "H": 0 keeps the window's own size
    QString last_version_check = kBuildDate;  // "LastVersionCheckDate"

    // Reads every value; a missing one takes its default.
    static Settings load();
    // Writes every value back; false when the profile can't be written.
    bool save() const;
};

// Stores the version-check date at once (it is kept even when the window
// never closes normally).
bool save_version_check_date(const QString& date);

}  // namespace kvt
