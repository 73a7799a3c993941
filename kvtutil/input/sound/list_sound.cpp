// Lists and numbered sequences of sound files: the members, each converted to
// the list's format, one after the other. Entries follow the frame sources'
// list rules (the same cursor); an entry's /S and /E pick its part (frames,
// or milliseconds when negative).
#include <algorithm>
#include <cstring>

#include "kvtutil/input/list_entries.h"
#include "list_sound.h"

namespace fw::sound {
namespace {

// Lists inside lists deeper than this are refused, so that a list naming
// itself ends.
constexpr int kMaxListDepth = 16;
thread_local int g_depth = 0;

struct Depth {
    Depth() { ++g_depth; }
    ~Depth() { --g_depth; }
};

struct SoundCloser {
    void operator()(SoundSource* s) const { SFileClose(s); }
};
using SoundPtr = std::unique_ptr<SoundSource, SoundCloser>;

// The cursor runs on a frame-source record of its own: only its name and
// list state are used.
struct Cursor {
    FrameSource fs{};
    FrameSourceState state;
    Cursor() { fs.state = &state; }
};

class ListSound final : public SoundReader {
public:
    ListSound(std::unique_ptr<Cursor> cursor, const PcmLayout& layout)
        : cursor_(std::move(cursor)), layout_(layout) {}

    uint32_t read(std::span<uint8_t> dest) override {
        uint32_t done = 0;
        while (done < dest.size()) {
            if ((!member_ || member_->end_reached) && !open_next()) break;
            const uint32_t got =
                SFileGet(member_.get(), dest.data() + done, static_cast<uint32_t>(dest.size()) - done);
            done += got;
            if (got == 0 && !member_->end_reached) {
                failure_ = std::string("The list member ") + member_->file_name + " cannot be read.";
                break;
            }
        }
        return done;
    }
    bool rewind() override {
        member_.reset();
        input::rewind_list(cursor_->fs);
        return true;
    }
    // Whole members are stepped over by their length; the member holding
    // the start is read from its beginning and the rest discarded, so that
    // no sample is lost or repeated.
    bool skip(uint64_t bytes) override {
        while (bytes > 0) {
            if ((!member_ || member_->end_reached) && !open_next()) return false;
            const uint64_t rest =
                member_->output_bytes - member_->output_frames_delivered * layout_.frame_bytes();
            if (rest <= bytes) {
                bytes -= rest;
                member_.reset();
                continue;
            }
            return SoundReader::skip(bytes);
        }
        return true;
    }

    // Opens the next entry; false after the last one (or when one fails).
    bool open_next() {
        member_.reset();
        input::ListEntry entry;
        input::next_list_entry(cursor_->fs, entry);
        if (entry.name.empty()) return false;
        member_.reset(open_member(entry, layout_.rate, layout_.bits, layout_.channels, nullptr));
        if (!member_) failure_ = "The list member " + entry.name + " cannot be opened.";
        return member_ != nullptr;
    }

    static SoundSource* open_member(const input::ListEntry& e, uint32_t rate, uint32_t bits,
                                    uint32_t channels, MessageCallback callback) {
        // Entry starts and ends are frame numbers, or negated milliseconds.
        const auto start = -static_cast<int32_t>(e.start), end = -static_cast<int32_t>(e.end);
        return SFileOpen(e.name.c_str(), rate, bits, channels, start, end, 0, 0, 0, 0, callback);
    }

private:
    std::unique_ptr<Cursor> cursor_;
    PcmLayout layout_;
    SoundPtr member_;
};

}  // namespace

bool is_sound_list_name(const std::string& name) {
    const char* dot = std::strrchr(name.c_str(), '.');
    const char* slash = std::strrchr(name.c_str(), '/');
    if (!dot || (slash && slash > dot)) return false;
    return strcasecmp(dot, ".lst") == 0 || strcasecmp(dot, ".list") == 0;
}

ProbeResult open_sound_list(const std::string& name, const PcmLayout& wanted, MessageCallback callback,
                            SoundProbeOutcome& out) {
    const Depth depth;
    auto cursor = std::make_unique<Cursor>();
    if (name.size() >= sizeof cursor->fs.file_name) return ProbeResult::not_mine;
    std::memcpy(cursor->fs.file_name, name.c_str(), name.size() + 1);
    input::ListEntry entry;
    if (!input::first_entry_is_sequence(cursor->fs, entry)) {
        if (!is_sound_list_name(name)) return ProbeResult::not_mine;
        if (g_depth > kMaxListDepth || !input::open_list_file(cursor->fs)) {
            out.refusal = "Error opening the audio input file.\n\n" + name +
                          (g_depth > kMaxListDepth
                               ? ": lists inside lists go deeper than 16 (does a list name itself?)."
                               : ": the list file cannot be opened.");
            return ProbeResult::refused;
        }
        input::next_list_entry(cursor->fs, entry);
    }
    // Every member once: the first fixes what the caller left open, each
    // adds its length in the list's format.
    PcmLayout layout = wanted;
    uint64_t bytes = 0;
    bool first = true;
    while (!entry.name.empty()) {
        SoundPtr member(ListSound::open_member(entry, layout.rate, layout.bits, layout.channels, callback));
        if (!member) {
            out.refusal = "Error opening the audio input file.\n\n" + name + ": its member " + entry.name +
                          " holds no sound that can be read.";
            return ProbeResult::refused;
        }
        if (first) layout = {member->output_rate, member->output_bits, member->output_channels};
        first = false;
        bytes += member->output_bytes;
        member.reset();
        input::next_list_entry(cursor->fs, entry);
    }
    if (bytes == 0) {
        out.refusal = "No files in the list file.";
        return ProbeResult::refused;
    }
    input::rewind_list(cursor->fs);
    out.facts = {layout, bytes, 0, SOUND_SOURCE_LIST, "List"};
    out.reader = std::make_unique<ListSound>(std::move(cursor), layout);
    return ProbeResult::opened;
}

}  // namespace fw::sound
