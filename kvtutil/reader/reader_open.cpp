// OrvoReaderOpen: header checks, tables and frame index, plane sets, and the
// choice between a read-ahead ring and holding the whole movie in memory.
#include <algorithm>
#include <cstring>
#include <new>

#include "common/format/orvo_header.h"
#include "common/plane/plane_decode.h"
#include "common/runtime/runtime.h"
#include "kvtutil/reader/reader_record.h"

namespace fw {
namespace {

// The reader's flags carry the header's video flags in the same bits.
static_assert(ORVO_READER_GRAYSCALE == kOrvoFlagGrayscale && ORVO_READER_ALPHA == kOrvoFlagAlpha &&
              ORVO_READER_SCALING_MASK == kOrvoScalingMask);

constexpr const char* kErrorOpening = "Error opening file.";
constexpr const char* kNotOrvo = "Not a Orvo file.";
constexpr const char* kNoFrames = "The file doesn't contain any compressed frames yet.";
constexpr const char* kOutOfMemory = "Out of memory.";

// Largest byte count of any run of `span` consecutive frames, from the raw index
// entries; the whole-file average scaled to `span` frames when there are too few
// frames or every run is empty.
uint32_t one_second_volume(const uint32_t* index, uint32_t frames, uint32_t span) {
    uint32_t best = 0;
    if (frames > span) {
        for (uint32_t i = 0; i + span < frames; ++i) {
            if (index[i + span] >= index[i]) best = std::max(best, index[i + span] - index[i]);
        }
    }
    if (best == 0) {
        const uint64_t all = index[frames] - index[0];
        const uint64_t scaled = all * span / frames;
        best = static_cast<uint32_t>(std::min<uint64_t>(scaled, 0xFFFFFFFFu));
    }
    return best;
}

void release(OrvoReaderRecord* r) {
    if (!r) return;
    stream_close(r->io);
    utilfree(r->preload);
    utilfree(r->read_ahead);
    utilfree(r->plane_block);
    delete r->scratch;
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    utilfree(r);
}

// The outcome of a failed open: everything made so far released, the reason
// noted for the caller.
struct Failure {
    const char*& error;

    OrvoReader* operator()(OrvoStreamIO& io, OrvoReaderRecord* r, const char* text) const {
        if (r) {
            release(r);
        } else {
            stream_close(io);
        }
        error = text;
        return nullptr;
    }
};

// Plane sets (one, or two when some frame refers to the previous picture) and
// the alpha planes, as one block; cleared so that a first frame that is not a
// key frame still reads defined samples.
bool allocate_planes(OrvoReaderRecord& r, bool two_sets, bool alpha) {
    const uint64_t luma = uint64_t{r.luma_width} * r.luma_height;
    const uint64_t set = luma + 2ull * r.chroma_width * r.chroma_height;
    uint8_t* pieces[3] = {};
    BlockPlan plan;
    if (two_sets) block_plan_add(plan, pieces[0], static_cast<uint32_t>(set));
    if (alpha) {
        block_plan_add(plan, pieces[1], static_cast<uint32_t>(luma));
        if (two_sets) block_plan_add(plan, pieces[2], static_cast<uint32_t>(luma));
    }
    const uint64_t total = set + BlockPlanTotal(plan);
    auto* block = static_cast<uint8_t*>(BlockPlanCommit(plan, static_cast<uint32_t>(set)));
    if (!block) return false;
    std::memset(block, 0, static_cast<size_t>(std::min<uint64_t>(total, 0xFFFFFFFFu)));
    r.plane_block = block;
    r.planes[0] = block;
    r.planes[1] = two_sets ? pieces[0] : block;
    r.alpha[0] = alpha ? pieces[1] : nullptr;
    r.alpha[1] = alpha ? (two_sets ? pieces[2] : pieces[1]) : nullptr;
    return true;
}

}  // namespace

void reader_read_packet(OrvoReaderRecord& r, uint32_t frame) {
    const uint32_t k = frame ? frame - 1 : 0;
    const uint32_t start = r.index[k] & ~1u;
    const uint32_t size = (r.index[k + 1] & ~1u) - start;  // the index was checked at open
    r.pub.current_frame = k + 1;
    r.packet_size = 0;
    if (r.pub.read_error) return;  // nothing more is delivered after a failed read
    if (r.preload) {
        const uint64_t first = r.index[0] & ~1u;
        if (start - first + uint64_t{size} > r.preload_size) {
            r.pub.read_error = 1;  // the packet runs past what the file held
            return;
        }
        r.packet = r.preload + (start - first);
        r.packet_size = size;
        return;
    }
    if (size > r.packet_buffer_size) {
        // Only a packet reaching past the end of the file can be this large.
        r.io.read_error = true;
    } else {
        r.packet_size = stream_read_frame(r.io, start, r.packet, size);
    }
    if (r.io.read_error) r.pub.read_error = 1;
}

void reader_top_up(OrvoReaderRecord& r) {
    if (!(r.pub.flags & ORVO_READER_PRELOADED)) stream_top_up(r.io);
}

OrvoReader* reader_open(const void* source, uint32_t flags, const TrackSelection& tracks,
                        const char*& error) {
    error = "";
    const Failure fail{error};

    OrvoStreamIO io;
    const bool opened = (flags & ORVO_READER_BY_HANDLE)
                            ? stream_open_fd(io, static_cast<int>(reinterpret_cast<intptr_t>(source)))
                            : stream_open_path(io, static_cast<const char*>(source));
    if (!opened) {
        error = kErrorOpening;
        return nullptr;
    }

    uint8_t raw[kOrvoHeaderBytes];
    const uint64_t available = stream_available(io);
    OrvoHeader h;
    if (stream_read_direct(io, 0, raw, kOrvoHeaderBytes) != kOrvoHeaderBytes ||
        !OrvoReadHeader(raw, sizeof raw, available, h)) {
        return fail(io, nullptr, kNotOrvo);
    }
    if (h.frames() == 0) return fail(io, nullptr, kNoFrames);
    // Everything the header makes us allocate or index must be plausible.
    if (h.problems != 0) return fail(io, nullptr, kNotOrvo);

    OrvoReaderRecord t{};
    const OrvoPlaneGeometry geometry = OrvoPlaneGeometryOf(h.width(), h.height());
    t.revision = h.revision();
    t.header_width = h.width();
    t.header_height = h.height();
    // The plane sets keep the luma planes at twice the chroma planes' coded
    // size, so that a chroma row is half a luma row (the picture copy's rule).
    t.chroma_width = static_cast<uint32_t>(geometry.chroma_width);
    t.chroma_height = static_cast<uint32_t>(geometry.chroma_height);
    t.luma_width = 2 * t.chroma_width;
    t.luma_height = 2 * t.chroma_height;
    t.mask_pitch = t.luma_width / 16;
    t.mask_length = t.mask_pitch * (t.luma_height / 16);

    uint32_t eff = (flags | (h.video_flags() & ORVO_READER_GRAYSCALE)) & 0x8FFFFFFFu;
    if (!(h.video_flags() & ORVO_READER_ALPHA)) eff &= ~ORVO_READER_ALPHA;
    if ((flags & ORVO_READER_SCALING_MASK) != ORVO_READER_SCALING_MASK) {
        eff |= (flags & ORVO_READER_SCALING_MASK) ? (flags & ORVO_READER_SCALING_MASK)
                                                  : (h.video_flags() & ORVO_READER_SCALING_MASK);
    }
    const uint8_t revision = h.revision();
    if (revision == 'f' || revision == 'g') eff |= ORVO_READER_OLD_PACKETS | ORVO_READER_OLD_COLOURS;
    if (revision == 'h') eff |= ORVO_READER_OLD_PACKETS;
    const uint32_t mode = (eff >> 28) & 7;
    t.pub.width = h.width() * ((mode == 3 || mode == 4 || mode == 5) ? 2 : 1);
    t.pub.height = h.height() * ((mode == 1 || mode == 2 || mode == 4 || mode == 5) ? 2 : 1);
    t.pub.frames = h.frames();
    t.pub.rate_num = h.rate_num();
    t.pub.rate_div = h.rate_den();
    t.pub.flags = eff;
    t.pub.video_flags = h.video_flags();
    t.pub.stored_size = h.stored_size();
    t.largest_packet = h.largest_packet();
    t.index_capacity = h.capacity();
    t.track_count = h.tracks();
    t.selection = tracks;

    const uint64_t rounded_rate =
        h.rate_den() ? (uint64_t{h.rate_num()} + h.rate_den() / 2) / h.rate_den() : 1;
    const auto span = static_cast<uint32_t>(std::clamp<uint64_t>(rounded_rate, 1, 0xFFFFFFFFu));

    BlockPlan plan;
    block_plan_add(plan, t.change_mask, t.mask_length + 16);
    block_plan_add(plan, t.index, (h.capacity() + 1) * 4);
    block_plan_add(plan, t.track_max_decoded, h.tracks() * 4);
    block_plan_add(plan, t.track_format, h.tracks() * 4);
    block_plan_add(plan, t.track_id, h.tracks() * 4);
    void* head = BlockPlanCommit(plan, sizeof(OrvoReaderRecord));
    if (!head) return fail(io, nullptr, kOutOfMemory);
    t.io = io;
    auto* r = new (head) OrvoReaderRecord(t);

    const uint32_t table_bytes = h.tracks() * 4;
    const uint32_t index_bytes = (h.capacity() + 1) * 4;
    if (stream_read_direct(r->io, kStreamCurrent, r->track_max_decoded, table_bytes) != table_bytes ||
        stream_read_direct(r->io, kStreamCurrent, r->track_format, table_bytes) != table_bytes ||
        stream_read_direct(r->io, kStreamCurrent, r->track_id, table_bytes) != table_bytes ||
        stream_read_direct(r->io, kStreamCurrent, r->index, index_bytes) != index_bytes) {
        return fail(r->io, r, kNotOrvo);
    }
    OrvoWordsFromFile(r->track_max_decoded, h.tracks());
    OrvoWordsFromFile(r->track_format, h.tracks());
    OrvoWordsFromFile(r->track_id, h.tracks());
    OrvoWordsFromFile(r->index, h.capacity() + 1);
    // Offsets must grow from the end of the index to at most the header's file
    // size; anything else cannot be read as packets.
    const uint64_t file_size = h.file_size();
    if (!OrvoIndexSound(r->index, h.frames(), h.first_packet(), file_size)) return fail(r->io, r, kNotOrvo);

    r->one_second_volume = one_second_volume(r->index, h.frames(), span);

    bool all_key = true;
    for (uint32_t k = 0; k < h.frames(); ++k) all_key &= (r->index[k] & kOrvoKeyBit) != 0;
    if (!allocate_planes(*r, !all_key, (eff & ORVO_READER_ALPHA) != 0)) return fail(r->io, r, kOutOfMemory);
    try {
        r->scratch = new PlaneScratch(static_cast<int>(r->luma_width));
    } catch (const std::bad_alloc&) {
        return fail(r->io, r, kOutOfMemory);
    }

    // Bytes the file really holds: a header promising more than that (a cut
    // file) makes the packets beyond the end fail to read, one by one.
    const uint64_t readable = std::min(file_size, available);
    const uint64_t first = r->index[0] & ~1u;
    const uint64_t ring = stream_buffer_size(r->one_second_volume);
    if (ring >= uint64_t{h.stored_size()} * 9 / 10) {
        r->pub.flags |= ORVO_READER_PRELOADED;
        const uint64_t bytes = readable > first ? readable - first : 0;
        if (bytes > 0xFFFFFF00u) return fail(r->io, r, kOutOfMemory);
        r->preload = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(bytes + 32)));
        if (!r->preload) return fail(r->io, r, kOutOfMemory);
        stream_attach(r->io, nullptr, 0, file_size);
        r->preload_size =
            stream_read_frame(r->io, static_cast<uint32_t>(first), r->preload, static_cast<uint32_t>(bytes));
        stream_close(r->io);
    } else {
        uint64_t packet_max = 0;
        for (uint32_t k = 0; k < h.frames(); ++k) {
            packet_max = std::max<uint64_t>(packet_max, (r->index[k + 1] & ~1u) - (r->index[k] & ~1u));
        }
        // A ring or packet buffer larger than the file itself would never fill.
        const uint64_t ring_size = std::min({ring, stream_buffer_size(available), uint64_t{0xFFFF0000u}});
        const uint64_t after_index = readable > first ? readable - first : 0;
        r->packet_buffer_size = static_cast<uint32_t>(std::min(packet_max, after_index));
        block_plan_add(plan, r->packet, r->packet_buffer_size + 32);
        r->read_ahead = static_cast<uint8_t*>(BlockPlanCommit(plan, static_cast<uint32_t>(ring_size)));
        if (!r->read_ahead) return fail(r->io, r, kOutOfMemory);
        r->read_ahead_size = static_cast<uint32_t>(ring_size);
        stream_attach(r->io, r->read_ahead, r->read_ahead_size, readable);
    }

    r->change_mask[r->mask_length] = 0;
    r->video_enabled = 1;
    reader_read_packet(*r, 1);
    if (!(r->pub.flags & ORVO_READER_PRELOADED) && !(flags & ORVO_READER_NO_PREFILL)) {
        while (stream_fill_step(r->io)) {
        }
    }
    return &r->pub;
}

}  // namespace fw

using namespace fw;

namespace {

// What the C interface keeps between calls, per calling thread: the list of
// OrvoReaderSelectTracks for this thread's next open, and the text of this
// thread's last open failure.
thread_local TrackSelection t_selection;
thread_local char t_last_error[64];

void note_last_error(const char* text) {
    std::strncpy(t_last_error, text, sizeof t_last_error - 1);
    t_last_error[sizeof t_last_error - 1] = '\0';
}

}  // namespace

FW_API void OrvoReaderSelectTracks(uint32_t count, const uint32_t* ids) FW_NOEXCEPT {
    t_selection.count = std::min<uint32_t>(count, 8);
    for (uint32_t i = 0; i < t_selection.count; ++i) t_selection.ids[i] = ids ? ids[i] : 0;
}

FW_API const char* OrvoReaderLastError(void) FW_NOEXCEPT { return t_last_error; }

FW_API OrvoReader* OrvoReaderOpen(const void* source, uint32_t flags) FW_NOEXCEPT try {
    if (!(flags & ORVO_READER_TRACK_LIST)) t_selection = TrackSelection{};
    const char* error = "";
    OrvoReader* reader = reader_open(source, flags, t_selection, error);
    note_last_error(error);
    return reader;
} catch (...) {
    note_last_error(kOutOfMemory);
    return nullptr;
}

FW_API void OrvoReaderClose(OrvoReader* reader) FW_NOEXCEPT { release(record_of(reader)); }
