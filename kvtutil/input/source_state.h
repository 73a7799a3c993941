// The private side of a frame source: the reader of its input kind, the
// current source frame, the list and sequence cursor, the output buffer, and
// the settings kept to open list members.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filters/filter_chain.h"
#include "kvt_file.h"
#include "kvt_input.h"

namespace fw::input {

// The source frame the last read left: where the crop window's first pixel is,
// how far apart its rows are, and its depth.
struct CurrentFrame {
    const uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    uint32_t depth = 0;
    // Set by the work-around for a frame that could not be read: the last
    // delivered picture stays in the output buffer as it is.
    bool reuse_output = false;
};

// Result of reading one source frame.
enum class ReadResult { same_palette, new_palette, failed };

// The reader of one input kind. Readers are created by their probe and live
// until the source is closed.
class InputReader {
public:
    virtual ~InputReader() = default;
    // Reads the next source frame of the range. `first_of_pass`: the first read
    // after an open or a reset, which positions the reader on the range's
    // first frame.
    virtual ReadResult read(FrameSource& fs, CurrentFrame& frame, bool first_of_pass) = 0;
    // Back to the start of the file (GFileReset).
    virtual void rewind(FrameSource&) {}
};

struct FileCloser {
    void operator()(KVTFile* f) const { KVTFileClose(f); }
};
using FilePtr = std::unique_ptr<KVTFile, FileCloser>;

struct SourceCloser {
    void operator()(FrameSource* s) const { GFileClose(s); }
};
using SourcePtr = std::unique_ptr<FrameSource, SourceCloser>;

// One entry of a list or numbered sequence.
struct ListEntry {
    std::string name;
    uint32_t start = 0, end = 0;  // 0 and 0: the whole file
};

// The cursor over list lines and numbered sequences (NextListEntry).
struct ListCursor {
    FilePtr file;  // the list file; null for a lone name or sequence
    int32_t repeat_count = 0;
    std::string repeated_line;
    uint32_t repeated_start = 0, repeated_end = 0;
    std::string pattern;  // the running sequence's pattern
    uint32_t next = 0, end = 0, sum = 0;
    uint32_t run_first = 0;   // the first number of the run
    bool open_ended = false;  // no last number was given: a missing file ends the run
};

// The picture filter values GFileGet passes on.
struct Filters {
    uint32_t denoise = 0, smooth = 0, contrast = 0, brightness = 100;
    float gamma = 1.0f;
    uint32_t black_clamp = 0;
};

}  // namespace fw::input

// The record behind FrameSource::state.
struct FrameSourceState {
    using Filters = fw::input::Filters;
    using InputReader = fw::input::InputReader;
    using CurrentFrame = fw::input::CurrentFrame;
    using ListCursor = fw::input::ListCursor;
    using SourcePtr = fw::input::SourcePtr;
    using ListEntry = fw::input::ListEntry;

    Filters filters;  // of the frame being fetched
    std::unique_ptr<InputReader> reader;
    CurrentFrame frame;
    std::array<uint8_t, 768> source_palette{};

    MessageCallback callback = nullptr;
    uint32_t first_frame = 0;
    std::string status_text;
    // The arguments as given, kept to open list members.
    uint32_t requested_force_num = 0, requested_force_den = 0;
    uint32_t requested_adjust_num = 0, requested_adjust_den = 0;
    // 8-bit delivery.
    uint32_t palette_mode = 0;  // 0 keep the input's palette, 1 new, 2 new on changes
    uint32_t palette_first = 0, palette_count = 256;
    uint32_t system_colours = 0, halftone = 0, palette_interval = 65536;
    std::string palette_file;
    std::array<uint8_t, 256> remap{};
    bool remap_valid = false;
    // Palettes computed from the input (or from a palette file).
    uint32_t initial_first = 0, initial_count = 256, rotation = 0;
    bool rotation_toggle = false;
    uint32_t palette_countdown = 0;
    SourcePtr palette_source;
    bool palette_from_file = false;
    // As a palette source: a frame read and not yet counted, and whether it
    // changed the source palette.
    bool palette_pending = false;
    bool pending_changed = false;
    // Palette index + 256 per 18-bit colour (0: not searched yet).
    std::vector<uint16_t> colour_cache;
    // Lists.
    ListCursor list;
    SourcePtr member;
    bool member_started = false;
    ListEntry member_entry;  // the entry the current member was opened from
    // Orvo sound tracks (flags word and ID per track).
    std::array<uint32_t, 7> track_flags{}, track_ids{};
    // The delivered picture.
    std::vector<uint8_t> output;
    // The picture filters and scaling run on every source frame read.
    fw::input::filters::FilterChain chain;
};

namespace fw::input {

using ::FrameSourceState;

// ---- Messages ------------------------------------------------------------------

// Sends a message through the source's callback (when there is one); returns
// the callback's answer.
uint8_t send(const FrameSource& fs, const std::string& text, uint32_t kind);
// Without an allocation: the form an export's exception handler can use.
uint8_t send(const FrameSource& fs, const char* text, uint32_t kind);
// Sends a warning at most once per process: `flag` is the warning's own
// warn-once flag (atomic: sources may open on several threads at once).
void warn_once(const FrameSource& fs, std::atomic<bool>& flag, const char* text);
// "Error opening: %s" with the caller's name.
void error_opening(const FrameSource& fs, const char* name);

inline constexpr const char* kCrashNotice = "Crash while reading input file...";

// ---- Open steps shared by the probes and the list --------------------------------

// The open arguments a list passes on to its members.
struct OpenArgs {
    uint32_t flags = 0;
    uint32_t force_num = 0, force_den = 0, adjust_num = 0, adjust_den = 0;
    int32_t scale_width = 0, scale_height = 0;
    uint32_t start = 0, end = 0;
    MessageCallback callback = nullptr;
};
// Opens a list member or palette source with the settings of a list scan.
FrameSource* open_member(const FrameSource& list, const ListEntry& entry, uint32_t start, uint32_t end);

// Makes the record's file name `name` (false when it does not fit).
bool set_file_name(FrameSource& fs, const std::string& name);
void set_type_name(FrameSource& fs, const char* name);

}  // namespace fw::input

namespace fw::input {

// Reads the source frames the next output frame needs (the frame-rate
// conversion); counts the output frame as delivered.
ReadResult step_source(FrameSource& fs, const Filters& filters);

// Runs the picture filters on the frame just read (the reader left the whole
// picture) and points the current frame at the first pixel of its crop window.
void filter_source_frame(FrameSource& fs);

// 8-bit delivery of the current frame into `dest` (the copy's first pixel in
// the output picture): the output palette is kept up to date (computed from
// the input when asked to) and the pixels converted. False when the callback
// asked to stop or the palette source could not be opened.
bool deliver_indexed(FrameSource& fs, uint8_t* dest, bool palette_changed);

// "%s frame %li of %li..." with the status text, `read` source frames read.
bool frame_progress(const FrameSource& fs, uint64_t read, uint32_t kind);

// The progress line of a skip loop ("Skipping frame %li...") for skipped
// source frame i, the first one of the series with kind 1.
void skipping_progress(const FrameSource& fs, uint32_t i);

// The list kind's reader.
std::unique_ptr<InputReader> make_list_reader();

}  // namespace fw::input
