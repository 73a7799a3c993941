// OrvoMake: opening an encoder session.
#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "common/runtime/runtime.h"
#include "orvomake/container/orvo_container.h"
#include "orvomake/core/messages.h"
#include "orvomake/core/processor_count.h"
#include "orvomake/core/session_setup.h"
#include "orvomake/session/audio_packets.h"
#include "orvomake/session/frame_coder.h"
#include "orvomake/session/session.h"

namespace fw {
namespace {

// Where BlockPlanCommit stores the address of each buffer; copied into the
// record once the block exists.
struct BufferSlots {
    uint32_t* index = nullptr;
    uint64_t* frame_error = nullptr;
    uint8_t* source[4][kWindowFrames] = {};
    uint8_t* previous[4] = {};
    uint8_t* recon[2][4] = {};
    uint8_t* output[4] = {};
    TrackState* tracks = nullptr;
    FileWriter* writer = nullptr;
};

struct BufferSizes {
    uint64_t index = 0, frame_error = 0, tracks = 0, writer = 0;
    uint64_t plane[4] = {};   // source, previous and reconstruction plane (0: plane not coded)
    uint64_t output[4] = {};  // plane bitstream buffer
};

constexpr uint64_t kLargestPiece = 0xFFFFFFF0ull;

// Every size in 64 bits first: a session whose buffers cannot be described to
// the 32-bit allocator is out of memory, never given a short buffer.
bool compute_sizes(uint32_t announced, const PlaneSizes& ps, bool gray, bool alpha, uint32_t tracks,
                   BufferSizes& out) {
    const uint64_t luma = uint64_t{ps.luma_width} * ps.luma_height;
    const uint64_t chroma = uint64_t{ps.chroma_width} * ps.chroma_height;
    const uint64_t areas[4] = {luma, gray ? 0 : chroma, gray ? 0 : chroma, alpha ? luma : 0};
    const uint32_t heights[4] = {ps.luma_height, ps.chroma_height, ps.chroma_height, ps.luma_height};
    const uint32_t widths[4] = {ps.luma_width, ps.chroma_width, ps.chroma_width, ps.luma_width};
    out.index = 4 * (uint64_t{announced} + 1);
    out.frame_error = 8 * (uint64_t{announced} + 1);
    out.tracks = uint64_t{sizeof(TrackState)} * tracks;
    out.writer = sizeof(FileWriter);
    uint64_t total = out.index + out.frame_error + out.tracks + out.writer;
    for (int p = 0; p < 4; ++p) {
        out.plane[p] = areas[p];
        out.output[p] = areas[p] ? PlaneOutputBytes(widths[p], heights[p]) : 0;
        if (out.plane[p] > kLargestPiece || out.output[p] > kLargestPiece) return false;
        total += (kWindowFrames + 3) * out.plane[p] + out.output[p];
    }
    return out.index <= kLargestPiece && out.frame_error <= kLargestPiece && out.tracks <= kLargestPiece &&
           total <= kLargestPiece;
}

void plan_buffers(BlockPlan& plan, const BufferSizes& sz, uint32_t preview, BufferSlots& slots) {
    auto add = [&plan](auto*& slot, uint64_t bytes) {
        block_plan_add(plan, slot, static_cast<uint32_t>(bytes));
    };
    add(slots.index, sz.index);
    add(slots.frame_error, sz.frame_error);
    for (uint32_t i = 0; i < preview; ++i)
        for (int p = 0; p < 4; ++p)
            if (sz.plane[p]) add(slots.source[p][i], sz.plane[p]);
    for (int p = 0; p < 4; ++p)
        if (sz.plane[p]) add(slots.previous[p], sz.plane[p]);
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < 4; ++p)
            if (sz.plane[p]) add(slots.recon[r][p], sz.plane[p]);
    for (int p = 0; p < 4; ++p)
        if (sz.output[p]) add(slots.output[p], sz.output[p]);
    if (sz.tracks) add(slots.tracks, sz.tracks);
    add(slots.writer, sz.writer);
}

bool make_temp_name(const char* name, char (&out)[256]) {
    if (!name) return false;
    const int n = std::snprintf(out, sizeof(out), "%s.tmp", name);
    return n > 0 && static_cast<size_t>(n) < sizeof(out);
}

// Creates the temporary file (exclusive, locked, beside the symlink-resolved
// output) and points the writer at a duplicate of its descriptor, so that the
// lock stays held until the file has been moved into place. Reports why not.
bool open_output(const char* name, PublishFile& output, FileWriter& file, OrvoMakeCallback callback) {
    PublishResult opened = output.Open(name, OutputUse::kSeekable);
    int fd = -1;
    if (opened && (fd = fcntl(output.fd(), F_DUPFD_CLOEXEC, 0)) < 0)
        opened = {PublishError::kSystem, errno, {}};
    if (!opened) {
        session_message(nullptr, callback, kMsgTempFile);
        session_message(nullptr, callback, PublishErrorText(opened, name).c_str());
        output.Abandon();
        return false;
    }
    FileWriterAttach(file, fd);
    return true;
}

}  // namespace

}  // namespace fw

static OrvoMakeSession* open_session(const char* name, int32_t pitch, uint32_t width, uint32_t height,
                                     uint32_t frame_count, uint32_t key_interval, uint32_t option_code,
                                     uint32_t rate_num, uint32_t rate_den, uint32_t track_count,
                                     const OrvoMakeTrack* tracks, uint32_t preview,
                                     OrvoMakeCallback callback) {
    using namespace fw;
    ProcessorCount();

    if (track_count > 0 && (!tracks || !AudioTracksSupported())) {
        session_message(nullptr, callback, kMsgBadTrack);
        return nullptr;
    }

    // Temporary file. A name that does not fit with its ".tmp" is refused
    // rather than cut.
    char temp_name[256];
    PublishFile output;
    FileWriter file;
    if (!make_temp_name(name, temp_name)) {
        session_message(nullptr, callback, kMsgTempFile);
        return nullptr;
    }
    if (!open_output(name, output, file, callback)) return nullptr;

    const FrameRate rate = ReduceFrameRate(rate_num, rate_den);
    const OptionCode options = DecodeOptionCode(option_code);
    const uint32_t window = ClampPreview(preview);
    PlaneSizes ps;
    BufferSizes sizes;
    void* block = nullptr;
    uint64_t block_bytes = 0;
    BufferSlots slots;
    if (ComputePlaneSizes(width, height, ps) &&
        compute_sizes(frame_count, ps, options.grayscale, options.alpha, track_count, sizes)) {
        BlockPlan plan;
        plan_buffers(plan, sizes, window, slots);
        block_bytes = ((uint64_t{sizeof(Session)} + 31) & ~uint64_t{31}) + BlockPlanTotal(plan);
        block = BlockPlanCommit(plan, sizeof(Session));
    }
    if (!block) {
        session_message(nullptr, callback, kMsgOutOfMemory);
        FileWriterAbandon(file);
        return nullptr;  // `output` deletes the temporary file
    }
    std::memset(block, 0, static_cast<size_t>(block_bytes));

    Session& s = *new (block) Session();
    s.block_bytes = block_bytes;
    s.publish = std::move(output);
    s.announced = frame_count;
    s.current_frame = 0;
    std::memcpy(s.name, name, std::strlen(name) + 1);
    std::memcpy(s.temp_name, temp_name, sizeof(temp_name));
    s.width = width;
    s.height = height;
    s.rate_num = rate.num;
    s.rate_den = rate.den;
    s.flags = options.flags;
    s.index = slots.index;
    s.frame_error = slots.frame_error;
    s.pitch = pitch;
    s.preview = window;
    s.luma_width = ps.luma_width;
    s.luma_height = ps.luma_height;
    s.chroma_width = ps.chroma_width;
    s.chroma_height = ps.chroma_height;
    s.tracks = slots.tracks;
    s.track_count = track_count;
    s.key_interval = key_interval;
    s.key_countdown = key_interval;
    s.scaling = options.scaling;
    s.writer = new (slots.writer) FileWriter(file);
    s.next_target = s.target;
    s.next_maximum = s.maximum;
    s.next_key = s.key;
    std::memcpy(s.source, slots.source, sizeof(s.source));
    std::memcpy(s.previous, slots.previous, sizeof(s.previous));
    std::memcpy(s.recon, slots.recon, sizeof(s.recon));
    std::memcpy(s.output, slots.output, sizeof(s.output));
    for (int p = 0; p < 4; ++p) s.output_bytes[p] = static_cast<uint32_t>(sizes.output[p]);
    s.callback = callback;
    s.coder = CurrentBatchCoder();

    // Track set-up reports its own failures.
    bool tracks_ok = true;
    uint32_t tracks_made = 0;
    for (uint32_t t = 0; t < track_count && tracks_ok; ++t, ++tracks_made) {
        new (&s.tracks[t]) TrackState();
        tracks_ok = AudioTrackOpen(s, s.tracks[t], tracks[t]);
    }

    OrvoHeaderInfo info;
    info.capacity = frame_count;
    info.width = width;
    info.height = height;
    info.rate_num = rate.num;
    info.rate_den = rate.den;
    info.flags = options.flags;
    const bool written = tracks_ok && OrvoWriteCreation(session_file(s), info, session_track_view(s));
    // The worker threads live as long as the session.
    if (written) s.pool.reset(new (std::nothrow) WorkerPool(static_cast<uint32_t>(ProcessorCount())));
    // Without a kept work area each frame makes its own.
    if (written) s.frame_work.reset(new (std::nothrow) FrameWork());
    if (!written || !s.pool) {
        // The file could not take its header and index: nothing usable can be
        // written to it.
        if (tracks_ok) session_message(nullptr, callback, written ? kMsgOutOfMemory : kMsgTempFile);
        for (uint32_t t = 0; t < tracks_made; ++t) AudioTrackRelease(s.tracks[t]);
        FileWriterAbandon(session_file(s));
        s.publish.Abandon();
        s.~Session();
        std::memset(block, 0, static_cast<size_t>(block_bytes));
        utilfree(block);
        return nullptr;
    }
    s.file_length = FileWriterLength(session_file(s));
    // The entry after the last stored packet holds the end of the file; with
    // no packet yet that is where the first one will start.
    s.index[0] = static_cast<uint32_t>(s.file_length);
    session_make_views(s);
    FrameCoderStart(s);
    return handle_of(&s);
}

FW_API OrvoMakeSession* OrvoMake(const char* name, int32_t pitch, uint32_t width, uint32_t height,
                                 uint32_t frame_count, uint32_t key_interval, uint32_t option_code,
                                 uint32_t rate_num, uint32_t rate_den, uint32_t track_count,
                                 const OrvoMakeTrack* tracks, uint32_t preview,
                                 OrvoMakeCallback callback) FW_NOEXCEPT try {
    return open_session(name, pitch, width, height, frame_count, key_interval, option_code, rate_num,
                        rate_den, track_count, tracks, preview, callback);
} catch (...) {
    return nullptr;
}
