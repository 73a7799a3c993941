// Opening, resetting and closing frame sources: the record, the recognition of
// the input, and the geometry and timing of the frames it will deliver.
#include <algorithm>
#include <cstring>
#include <new>

#include "geometry.h"
#include "kvt_strings.h"
#include "list_entries.h"
#include "probes.h"
#include "source_state.h"

namespace fw::input {

namespace {

// Only these bits of the caller's flags are kept in open_flags, together with the palette field.
// open_flags feeds the filter quality and deinterlace settings and is passed unchanged to every
// list member through open_member.
constexpr uint32_t kListFlagMask =
    GFILE_ALPHA | GFILE_BILINEAR | GFILE_NEAREST | GFILE_EVEN_LINES | GFILE_ODD_LINES | GFILE_BLENDED;
// Lists inside lists deeper than this are refused, so that a list naming
// itself (directly or through others) ends with an error instead of
// exhausting the stack.
constexpr int kMaxListDepth = 16;
// Per thread, so sources opened on separate threads each count only their own nesting; scan_list
// raises it on entry and lowers it on return.
thread_local int g_list_depth = 0;

// Lowers the depth again on every way out of scan_list, including an exception thrown out of a
// member's open; copying is refused so one guard never lowers it twice.
struct ListDepth {
    ListDepth() { ++g_list_depth; }
    ~ListDepth() { --g_list_depth; }
    ListDepth(const ListDepth&) = delete;
    ListDepth& operator=(const ListDepth&) = delete;
};

// Largest delivered picture: each side and the area.
constexpr uint32_t kMaxOutputSide = 16384;
// 8192 × 8192 is 67,108,864 pixels, so a picture 16384 wide may be at most 4096 rows high.
constexpr uint64_t kMaxOutputPixels = uint64_t{8192} * 8192;

// The open arguments gathered once so that make_record and settle read the same values; name
// points at the caller's string.
struct Request {
    const char* name;
    uint32_t flags;
    uint32_t force_num, force_den, adjust_num, adjust_den;
    int32_t scale_width, scale_height;
    int32_t crop_x, crop_y;
    uint32_t crop_width, crop_height;
    uint32_t start, end;
};

// Frees the state before the record, as GFileClose does, so a record dropped on any failure path
// of GFileOpen releases both.
struct Deleter {
    void operator()(FrameSource* fs) const {
        delete fs->state;
        delete fs;
    }
};
using Record = std::unique_ptr<FrameSource, Deleter>;

// The record with the caller's settings.
Record make_record(const Request& r, uint32_t palette_interval, uint32_t palette_first,
                   uint32_t palette_count, uint32_t rotation, uint32_t system_colours, uint32_t halftone,
                   const char* palette_file, MessageCallback callback) {
    // With nothrow allocation, running out of memory gives a null record instead of an exception.
    Record fs(new (std::nothrow) FrameSource{});
    if (!fs) return fs;
    fs->state = new (std::nothrow) FrameSourceState;
    // The failed allocation left state null, so the Deleter frees only the record.
    if (!fs->state) return nullptr;
    FrameSourceState& st = *fs->state;
    // A palette field of 0 means true-colour output; otherwise the field minus one becomes the
    // palette mode.
    const uint32_t palette = r.flags & GFILE_PALETTE_MASK;
    fs->open_flags = (r.flags & kListFlagMask) | palette;
    fs->true_colour = palette == 0 ? 1 : 0;
    fs->alpha_wanted = (r.flags & GFILE_ALPHA) ? 1 : 0;
    st.palette_mode = palette ? palette - 1 : 0;
    // An interval of 0 is taken as 65536.
    st.palette_interval = palette_interval ? palette_interval : 65536;
    // Rotation takes at most half the palette, rounded up: count 256 with rotation 200 gives
    // rotation 128 and palette_count 128. Count 1 allows rotation 1 and count 0 forces 0, so the
    // subtraction below cannot wrap.
    rotation = std::min(rotation, (palette_count + 1) / 2);
    st.palette_first = palette_first;
    st.palette_count = palette_count - rotation;
    // Kept so GFileReset can restore palette_first.
    st.initial_first = palette_first;
    st.initial_count = palette_count;
    st.rotation = rotation;
    st.system_colours = system_colours;
    st.halftone = halftone;
    // A null or empty palette file name leaves palette_file empty.
    if (palette_file && *palette_file) st.palette_file = palette_file;
    st.requested_force_num = r.force_num, st.requested_force_den = r.force_den;
    st.requested_adjust_num = r.adjust_num, st.requested_adjust_den = r.adjust_den;
    fs->requested_scale_width = r.scale_width;
    fs->requested_scale_height = r.scale_height;
    st.callback = callback;
    return fs;
}

// The extension is compared without regard to case, so "X.LST" and "x.List" are both lists.
bool is_list_name(const char* name) {
    const char* ext = HasExtension(name);
    return ext && (strcasecmp(ext, ".lst") == 0 || strcasecmp(ext, ".list") == 0);
}

// Opens every entry once to learn the list's size, depth, rates and
// frame count; members are then closed again.
bool scan_list(FrameSource& fs, ListEntry entry) {
    FrameSourceState& st = *fs.state;
    // The guard is made before the check so the count drops even when the check fails. GFileOpen's
    // own scan is depth 1, so the seventeenth nested list is refused.
    const ListDepth depth;
    if (g_list_depth > kMaxListDepth) {
        error_opening(fs, fs.file_name);
        return false;
    }
    set_type_name(fs, "List");
    bool first = true;
    // An entry with an empty name ends the list.
    while (!entry.name.empty()) {
        send(fs, "Opening " + entry.name + "...", MESSAGE_PROGRESS);
        // A failed member open reports its error through the list's callback, which open_member
        // passes on.
        SourcePtr member(open_member(fs, entry, entry.start, entry.end));
        if (!member) return false;  // it said why
        // The list takes the largest depth and scaled size among its members, and the rates of the
        // first member only.
        fs.depth = std::max(fs.depth, member->depth);
        fs.source_width = std::max(fs.source_width, member->scaled_width);
        fs.source_height = std::max(fs.source_height, member->scaled_height);
        if (first) fs.source_num = member->adjust_num, fs.source_den = member->adjust_den;
        first = false;
        fs.has_sound |= member->has_sound;
        fs.has_alpha |= member->has_alpha;
        // The sum is done in 64 bits and held at UINT32_MAX instead of wrapping.
        fs.frame_count = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{fs.frame_count} + member->output_frame_count, UINT32_MAX));
        fs.file_size += member->file_size;
        // Each member is closed before the next entry is read, so only one member is open at a
        // time during the scan.
        member.reset();
        next_list_entry(fs, entry);
    }
    // A list with no entries, or with only members of zero frames, is refused.
    if (fs.frame_count == 0) {
        send(fs, "No files in the list file.", MESSAGE_ERROR);
        return false;
    }
    fs.kind = FRAME_SOURCE_LIST;
    // The list reader is installed and the cursor rewound so that reading starts again at the
    // first entry.
    st.reader = make_list_reader();
    rewind_list(fs);
    return true;
}

// The name must leave room for the terminating zero: at most sizeof(file_name) − 1 characters.
bool name_fits(const std::string& name) { return name.size() < sizeof(FrameSource::file_name); }

// The probes, in their registered order.
bool recognise(FrameSource& fs, const char* name) {
    const bool has_extension = HasExtension(name) != nullptr;
    const bool program_file = is_program_file_name(name);
    // A name with an extension that is not a program name must open for reading before any probe
    // runs, so a missing file is reported under the name given.
    if (has_extension && !program_file) {
        KVTFile* f = KVTFileOpen(0, name, KVTFILE_READ);
        if (!f) {
            error_opening(fs, name);
            return false;
        }
        KVTFileClose(f);
    }
    for (const ProbeEntry& entry : probes()) {
        std::string candidate = name;
        // Without an extension, each probe is tried with its own default extension added, except
        // for "-", which is passed as it is. A probe whose candidate is too long for file_name is
        // skipped.
        if (!has_extension && entry.default_extension && std::strcmp(name, "-") != 0)
            candidate += entry.default_extension;
        if (!name_fits(candidate)) continue;
        Probe probe{fs, *fs.state, name, candidate, has_extension};
        if (entry.open(probe)) {
            // A probe may set the file name itself; otherwise the candidate that opened is
            // recorded. The file system gives the size only when the probe left it at 0 and the
            // name is not a program.
            if (fs.file_name[0] == 0) set_file_name(fs, candidate);
            if (fs.file_size == 0 && !program_file) fs.file_size = kvtfilesize(fs.file_name);
            return true;
        }
    }
    error_opening(fs, name);
    return false;
}

bool output_size_allowed(const FrameSource& fs) {
    const auto fits = [](uint32_t w, uint32_t h) {
        // The product is taken in 64 bits so that large sides cannot overflow the area test.
        return w <= kMaxOutputSide && h <= kMaxOutputSide && uint64_t{w} * h <= kMaxOutputPixels;
    };
    // The scaled picture is held in the filters' work buffers too.
    return fits(fs.output_width, fs.output_height) && fits(fs.scaled_width, fs.scaled_height);
}

// Range, scaling, crop, depth and rates.
bool settle(FrameSource& fs, const Request& r, const char* status_text) {
    FrameSourceState& st = *fs.state;
    // A time in the range is measured at the rate the frames play.
    uint32_t rate_num = r.force_num && r.force_den ? r.force_num : fs.source_num;
    uint32_t rate_den = r.force_num && r.force_den ? r.force_den : fs.source_den;
    apply_range(fs, static_cast<int32_t>(r.start), static_cast<int32_t>(r.end), rate_num, rate_den,
                st.first_frame);
    // A list's members are scaled as they open (with the requested values
    // kept for them); the list itself takes their pictures as they come.
    const bool list = fs.kind == FRAME_SOURCE_LIST;
    // The list itself is given no scaling size.
    apply_scaling(fs, list ? 0 : fs.requested_scale_width, list ? 0 : fs.requested_scale_height, r.flags);
    // A crop width or height of 0 means the whole scaled side.
    fs.output_width = r.crop_width ? r.crop_width : fs.scaled_width;
    fs.output_height = r.crop_height ? r.crop_height : fs.scaled_height;
    fs.requested_crop_x = r.crop_x;
    fs.requested_crop_y = r.crop_y;
    apply_crop(fs);
    // The row is rounded up to a multiple of four pixels, and is four bytes per pixel for true
    // colour: width 641 gives 644, or 2576 bytes.
    fs.output_pitch = (fs.output_width + 3) & ~3u;
    if (fs.true_colour) fs.output_pitch *= 4;
    fs.source_depth = fs.depth;
    // source_depth keeps the input depth; any scaling makes the delivered frame 32 bits.
    if (fs.scaled_width != fs.source_width || fs.scaled_height != fs.source_height) fs.depth = 32;
    if (!output_size_allowed(fs)) {
        send(fs, "The output picture is too large.", MESSAGE_ERROR);
        return false;
    }
    // Rates are applied only after the size check has passed.
    apply_rates(fs, r.force_num, r.force_den, r.adjust_num, r.adjust_den);
    st.status_text = status_text ? status_text : "Processing";
    return true;
}

}  // namespace

// ---- Shared helpers -----------------------------------------------------------

uint8_t send(const FrameSource& fs, const char* text, uint32_t kind) {
    // With no state or no callback, nothing is sent and the answer is 0.
    const MessageCallback cb = fs.state ? fs.state->callback : nullptr;
    return cb ? cb(text, kind) : 0;
}

uint8_t send(const FrameSource& fs, const std::string& text, uint32_t kind) {
    return send(fs, text.c_str(), kind);
}

void warn_once(const FrameSource& fs, std::atomic<bool>& flag, const char* text) {
    // true means not sent yet; exchange lets exactly one caller across all threads see true and
    // send.
    if (!flag.exchange(false)) return;
    send(fs, text, MESSAGE_WARNING);
}

void error_opening(const FrameSource& fs, const char* name) {
    send(fs, std::string("Error opening: ") + name, MESSAGE_ERROR);
}

bool set_file_name(FrameSource& fs, const std::string& name) {
    if (!name_fits(name)) return false;
    // Zero-filling first leaves the name terminated, with no bytes of an earlier name after it.
    std::memset(fs.file_name, 0, sizeof fs.file_name);
    std::memcpy(fs.file_name, name.data(), name.size());
    return true;
}

void set_type_name(FrameSource& fs, const char* name) {
    // snprintf cuts a long type name to fit and always terminates it.
    std::snprintf(fs.type_name, sizeof fs.type_name, "%s", name);
}

FrameSource* open_member(const FrameSource& list, const ListEntry& entry, uint32_t start, uint32_t end) {
    const FrameSourceState& st = *list.state;
    // The member gets the given range, no crop, a palette interval of 65536, the palette from 0
    // for 256 entries, no rotation or system colours, no palette file, an empty status text and
    // the list's callback. Its halftone of 2 is neither auto (0) nor always (1), so
    // halftone_wanted is false for it.
    return GFileOpen(entry.name.c_str(), list.open_flags, st.requested_force_num, st.requested_force_den,
                     st.requested_adjust_num, st.requested_adjust_den, list.requested_scale_width,
                     list.requested_scale_height, 0, 0, 0, 0, start, end, 65536, 0, 256, 0, 0, 2, nullptr, "",
                     st.callback);
}

}  // namespace fw::input

using namespace fw::input;

// Any exception ends in a null return, and the Record frees whatever had been built.
FW_API FrameSource* GFileOpen(const char* name, uint32_t flags, uint32_t force_num, uint32_t force_den,
                              uint32_t adjust_num, uint32_t adjust_den, int32_t scale_width,
                              int32_t scale_height, int32_t crop_x, int32_t crop_y, uint32_t crop_width,
                              uint32_t crop_height, uint32_t start_frame, uint32_t end_frame,
                              uint32_t palette_interval, uint32_t palette_first, uint32_t palette_count,
                              uint32_t palette_rotation, uint32_t system_colours, uint32_t halftone,
                              const char* palette_file, const char* status_text,
                              MessageCallback callback) FW_NOEXCEPT try {
    // With no record yet, a null name returns without a message.
    if (!name) return nullptr;
    const Request r{name,         flags,  force_num, force_den,  adjust_num,  adjust_den,  scale_width,
                    scale_height, crop_x, crop_y,    crop_width, crop_height, start_frame, end_frame};
    Record fs = make_record(r, palette_interval, palette_first, palette_count, palette_rotation,
                            system_colours, halftone, palette_file, callback);
    if (!fs) return nullptr;
    if (!set_file_name(*fs, name)) {
        error_opening(*fs, name);
        return nullptr;
    }
    ListEntry entry;
    bool opened = false;
    // A name that yields a sequence entry is scanned as a list without a list file.
    if (first_entry_is_sequence(*fs, entry)) {
        opened = scan_list(*fs, entry);
    } else if (is_list_name(name)) {
        if (!open_list_file(*fs)) {
            error_opening(*fs, name);
            return nullptr;
        }
        next_list_entry(*fs, entry);
        opened = scan_list(*fs, entry);
    } else {
        // Cleared so that recognise can tell whether a probe set the name.
        fs->file_name[0] = 0;
        opened = recognise(*fs, name);
    }
    // On any failure the Record frees the source; on success ownership passes to the caller, who
    // must use GFileClose.
    if (!opened || !settle(*fs, r, status_text)) return nullptr;
    return fs.release();
} catch (...) {
    return nullptr;
}

FW_API void GFileClose(FrameSource* fs) FW_NOEXCEPT {
    if (!fs) return;
    // The same order as the Deleter: state first, then the record.
    delete fs->state;
    delete fs;
}

FW_API void GFileReset(FrameSource* fs) FW_NOEXCEPT {
    if (!fs || !fs->state) return;
    FrameSourceState& st = *fs->state;
    fs->frames_read = 0;
    fs->frames_delivered = 0;
    fs->end_reached = 0;
    st.member_started = false;
    std::memset(fs->output_palette, 0, sizeof fs->output_palette);
    st.source_palette.fill(0);
    std::fill(st.output.begin(), st.output.end(), 0);
    st.remap_valid = false;
    // Closes the current list member, so the first read after the reset opens a member again.
    st.member.reset();
    st.palette_countdown = 0;
    st.palette_source.reset();
    st.palette_pending = false;
    st.rotation_toggle = false;
    st.palette_first = st.initial_first;
    // The list cursor is rewound before the reader's own rewind.
    if (fs->kind == FRAME_SOURCE_LIST) rewind_list(*fs);
    if (st.reader) st.reader->rewind(*fs);
}
