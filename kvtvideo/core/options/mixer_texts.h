// The mixer and player dialogs' own texts, word for word.
#pragma once

namespace kvt::mixer_text {

// Message and caption texts for the Orvo and Zembra mixer and player dialogs, kept as fixed
// strings so callers show them exactly as written.
inline constexpr char kNoFile[] = "You haven't highlighted a file.";
inline constexpr char kTooManyOrvo[] =
    "You have selected too many files - highlight just a Orvo file and/or a sound file.";
inline constexpr char kTooManyZembra[] =
    "You have selected too many files - highlight just a Zembra file and/or a sound file.";
inline constexpr char kNoMovieOrvo[] = "You didn't select a Orvo or Zembra file to mix.";
inline constexpr char kNoMovieZembra[] = "You didn't select a Zembra file to mix from.";
inline constexpr char kNoNamesOrvo[] = "No input sound filename and/or output Orvo filename chosen.";
inline constexpr char kNoNamesZembra[] = "No input sound filename and/or output Zembra filename chosen.";
// Mixer and player titles carry a %1 slot that the caller fills before showing them.
inline constexpr char kOrvoTitle[] = "Orvo Audio Mixer - %1 ...";
inline constexpr char kZembraTitle[] = "Zembra Audio Mixer - %1 ...";
// The note shown beside the sound-file box; a lone "-" there means drop the sound track rather
// than mix one in.
inline constexpr char kSoundNote[] =
    "Enter \"-\" to remove the existing sound track (without mixing new audio)";

inline constexpr char kOrvoPlayerTitle[] = "Orvo Player - %1 ...";
inline constexpr char kZembraPlayerTitle[] = "Zembra Player - %1 ...";
// The caption and question asked before the current player settings are saved as the quick-play
// settings.
inline constexpr char kQuickCaption[] = "Set the quick options...";
inline constexpr char kQuickQuestion[] =
    "Do you want to use the current settings as the quick play (Explorer double-click) settings?";

}  // namespace kvt::mixer_text
