// The front end's own texts: captions, notices and questions, word for word.
#pragma once

namespace kvt::text {

// Caption shown over the one-line notices such as kNoFile, kMixedKinds and the error texts.
inline constexpr char kNoticeCaption[] = "Notice...";
inline constexpr char kNoFile[] = "You haven't highlighted a file.";
inline constexpr char kBatchCaption[] = "Batch process?";
// Asked when several files are highlighted: a Yes answer gives one output per input file, as the
// wording says.
inline constexpr char kBatchQuestion[] =
    "You have selected multiple files, do you want to batch process them one by one into separate output "
    "files?";
// Points the user to a list file as the way to merge several inputs into one output.
inline constexpr char kSingleFileOnly[] =
    "You must only highlight a single file. If you want to process all of the selected files into one output "
    "file, then create a list file first.";
inline constexpr char kOutdatedOrvo[] =
    "This Orvo file uses an old or beta Orvo file format - please re-Orvo the original video file.";
inline constexpr char kSequenceCaption[] = "Treat as sequence?";
// Three placeholders: %1 is the file's name, and %2 and %3 are the first and last names of the
// sequence it seems to belong to.
inline constexpr char kSequenceQuestion[] =
    "File, \"%1\", appears to be part of a sequence of files (%2 to %3).\nDo you want to treat the sequence "
    "as a "
    "single animation?";
inline constexpr char kMixedKinds[] =
    "To play multiple files at once, highlight all Orvo files or all Zembra files.";
inline constexpr char kAdvancedOnlyMovies[] =
    "Advanced playback options are only available for Orvo and Zembra files.";
inline constexpr char kAnalyzeOnlyMovies[] = "You can only analyze Orvo or Zembra video files.";
inline constexpr char kMixerCaption[] = "Orvo or Zembra Mixer";
// The answer picks the mixer: Yes opens the Orvo mixer, No the Zembra mixer.
inline constexpr char kMixerQuestion[] = "Do you want to use the Orvo mixer (hit No for the Zembra Mixer)?";
inline constexpr char kErrorOpeningFile[] = "Error opening the file.";
// %1 takes one of the tool titles at the end of this namespace.
inline constexpr char kErrorLoadingTool[] = "Error loading the %1.";
inline constexpr char kErrorLoadingSystemInfo[] = "Error loading KVT system info.";
inline constexpr char kErrorLoadingAnalyzer[] = "Error loading KVTAna.";
inline constexpr char kErrorLoadingInfo[] = "Error loading KVTInfo.";
inline constexpr char kErrorLoadingScheduler[] = "Error loading the KVT scheduler.";
inline constexpr char kErrorLoadingOrvoPlayer[] = "Error loading the Orvo player.";
inline constexpr char kErrorLoadingZembraPlayer[] = "Error loading the Zembra player.";
inline constexpr char kCommandCaption[] = "%1 command:";
// Used when the scheduler gives no reply, so the user knows no job line was queued.
inline constexpr char kSchedulerSilent[] = "The KVT scheduler did not answer, so the job was not queued.";
// %1 is the dialog's name.
inline constexpr char kDialogNotYet[] = "The %1 dialog is not available in this version.";
inline constexpr char kListEditorNotYet[] = "The list-file editor is not available in this version.";
inline constexpr char kHelpMissing[] = "The help pages are not installed:";
inline constexpr char kVersionCaption[] = "New version check...";
inline constexpr char kVersionNoCheck[] =
    "This version has no automatic update check. New versions come with your system's packages.";
inline constexpr char kAboutCaption[] = "About Framewright...";
// The doubled line breaks set off the suite's name, the two format versions and the closing line
// as separate blocks.
inline constexpr char kAboutText[] =
    "Framewright video tools\n\nOrvo format version 1.5x\nZembra format version 4.1e\n\nMade by the "
    "Framewright "
    "developers.";

// Tool titles, used in "Error loading the %1." and "%1 command:".
inline constexpr char kOrvoCompressor[] = "Orvo Compressor";
inline constexpr char kZembraCompressor[] = "Zembra Compressor";
inline constexpr char kOrvoConverter[] = "Orvo Converter";
inline constexpr char kOrvoMixer[] = "Orvo Mixer";
inline constexpr char kZembraMixer[] = "Zembra Mixer";
inline constexpr char kOrvoPlayer[] = "Orvo Player";
inline constexpr char kZembraPlayer[] = "Zembra Player";
// The title shown in messages, while the job lines in compile_options.cpp start with the program
// name "Kvt2Exe".
inline constexpr char kVideoCompiler[] = "KVT Video Compiler";

}  // namespace kvt::text
