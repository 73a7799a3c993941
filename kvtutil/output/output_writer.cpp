// The OGFile family: one writer record, dispatched by the output kind.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "kvt_strings.h"
#include "output_record.h"

namespace fw::output {

// Messages are dropped when the writer has no callback.
void report(const OutputWriter& w, const char* text, uint32_t kind) {
    if (w.callback) w.callback(text, kind);
}

bool may_write(const char* name, uint32_t flags, MessageCallback callback) {
    // OGFILE_OVERWRITE skips the question; otherwise overwrite decides, given the quiet flag. A
    // refusal is reported with empty text as MESSAGE_CANCELLED.
    if ((flags & OGFILE_OVERWRITE) || overwrite(name, static_cast<int32_t>(flags & OGFILE_QUIET_UNSUPPORTED)))
        return true;
    if (callback) callback("", MESSAGE_CANCELLED);
    return false;
}

AviCodecChoice& avi_codec_choice() {
    // Each thread has its own choice, so OGFileSetAVICodec on one thread does not change
    // another's.
    thread_local AviCodecChoice choice;
    return choice;
}

}  // namespace fw::output

namespace {

using namespace fw::output;

OutputWriterState* state_of(OutputWriter* w) { return w ? w->state : nullptr; }

// The name's extension (with its '.'), empty when it has none.
std::string extension_of(const char* name) {
    const char* ext = HasExtension(name);
    return ext ? ext : "";
}

std::string upper(std::string s) {
    // Only ASCII letters change, which is enough for comparing extensions.
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

bool create_flic(OutputWriterState& s, uint32_t flags) {
    OutputWriter& w = s.record;
    if (!may_write(w.name, flags, w.callback)) return false;
    // Flic periods are in 1/100000 s.
    const int64_t period = -static_cast<int64_t>(uint64_t{100000} * w.rate_den / w.rate_num);
    // The width is rounded up to a multiple of 4, so 321 becomes 324; the result is also even, as
    // KVTOFlicCreate requires.
    w.flic = KVTOFlicCreate(w.name, (w.width + 3) & ~3u, w.height,
                            static_cast<int32_t>(std::max<int64_t>(period, INT32_MIN)));
    if (!w.flic) {
        report(w, "Error creating the output flic.", MESSAGE_ERROR);
        return false;
    }
    w.kind = OUTPUT_FLC;
    return true;
}

void put_flic(OutputWriterState& s, const uint8_t* pixels, const uint8_t* palette) {
    OutputWriter& w = s.record;
    // The flic is 4-aligned in width: rows are copied into a packed picture.
    const uint32_t fw = (w.width + 3) & ~3u;
    // Padding columns stay zero, and s.frame is reused for every frame.
    s.frame.assign(size_t{fw} * w.height, 0);
    for (uint32_t y = 0; y < w.height; ++y)
        std::memcpy(s.frame.data() + size_t{y} * fw, pixels + size_t{y} * w.input_pitch, w.width);
    // A failed frame sets the record's error flag; the flic writer keeps its own sticky error.
    if (!KVTOFlicPutNext(w.flic, s.frame.data(), palette)) w.error = 1;
}

}  // namespace

FW_API OutputWriter* OGFileCreate(void* parent, const char* name, uint32_t frame_count, uint32_t rate_num,
                                  uint32_t rate_den, uint32_t width, uint32_t height, uint32_t input_pitch,
                                  MessageCallback callback, uint32_t flags, uint32_t colour_mode) FW_NOEXCEPT
    try {
    (void)parent;
    if (!name || width == 0 || height == 0 || input_pitch < width) return nullptr;
    auto state = std::make_unique<OutputWriterState>();
    OutputWriter& w = state->record;
    // The record points back to its state, which is how state_of finds it again.
    w.state = state.get();
    w.callback = callback;
    // Names that do not fit the record are refused, never cut.
    if (std::strlen(name) >= sizeof w.name || std::strlen(name) >= sizeof w.description) {
        report(w, "Unsupported output file type or color depth.", MESSAGE_ERROR);
        return nullptr;
    }
    std::strcpy(w.name, name);
    std::strcpy(w.description, name);
    w.frame_count = frame_count;
    // A zero numerator or denominator becomes 1, so the flic period never divides by zero.
    w.rate_num = rate_num ? rate_num : 1;
    w.rate_den = rate_den ? rate_den : 1;
    w.width = width;
    w.height = height;
    w.input_pitch = input_pitch;
    // colour_mode 0 means 24-bit true colour; any other value means 8-bit.
    w.true_colour = colour_mode == 0 ? 1 : 0;
    w.depth = w.true_colour ? 24 : 8;

    const std::string ext = extension_of(name);
    const std::string up = upper(ext);
    bool ok;
    // An 8-bit output with no extension or .FLC (in any case) becomes a flic. .AVI becomes an AVI
    // at either depth, and every other name goes to still_create, including a true-colour name
    // without an extension.
    if (!w.true_colour && (ext.empty() || up == ".FLC")) {
        ok = create_flic(*state, flags);
    } else if (up == ".AVI") {
        ok = avi_create(*state, flags);
    } else {
        ok = still_create(*state, name, up, flags);
    }
    if (!ok) return nullptr;
    // The caller holds the record; its state pointer leads back to the owning state, which
    // OGFileClose frees.
    return &state.release()->record;
} catch (...) {
    if (callback) callback("Out of memory.", MESSAGE_ERROR);
    return nullptr;
}

FW_API void OGFilePut(OutputWriter* writer, const void* pixels, const uint8_t* palette) FW_NOEXCEPT try {
    OutputWriterState* s = state_of(writer);
    // A null writer or null pixels are ignored.
    if (!s || !pixels) return;
    const auto* p = static_cast<const uint8_t*>(pixels);
    switch (writer->kind) {
        case OUTPUT_FLC:
            put_flic(*s, p, palette);
            break;
        case OUTPUT_AVI:
            avi_put(*s, p, palette);
            break;
        default:
            still_put(*s, p, palette);
            break;
    }
} catch (...) {
    // An exception marks the writer as failed instead of leaving the call.
    if (writer) writer->error = 1;
}

FW_API uint64_t OGFileClose(OutputWriter* writer) FW_NOEXCEPT {
    // The state is freed on every path once this returns.
    std::unique_ptr<OutputWriterState> s(state_of(writer));
    if (!s) return 0;
    OutputWriter& w = s->record;
    switch (w.kind) {
        case OUTPUT_FLC:
            // KVTOFlicClose also frees the flic writer.
            return KVTOFlicClose(w.flic);
        case OUTPUT_AVI:
            return s->avi.finish() ? s->avi.size() : 0;
        default:
            return w.bytes_written;
    }
}

FW_API void OGFileSetAVICodec(uint32_t avi_codec, uint32_t quality) FW_NOEXCEPT {
    AviCodecChoice& c = fw::output::avi_codec_choice();
    c.codec = avi_codec;
    // Quality is kept within 1 to 100: 0 becomes 1, and 250 becomes 100.
    c.quality = static_cast<int>(std::clamp<uint32_t>(quality, 1, 100));
}
