// OrvoMix: rewrites an Orvo movie with a different set of sound tracks. The
// video part of every packet and the packets of kept tracks are copied byte
// for byte; replaced and new tracks are coded again from their fill callbacks
// with the packet rules of encoder sessions.
#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/format/publish_file.h"
#include "orvomake.h"
#include "orvomake/container/audio_packet_writer.h"
#include "orvomake/container/audio_timing.h"
#include "orvomake/container/file_writer.h"
#include "orvomake/container/orvo_container.h"
#include "orvomake/core/messages.h"
#include "orvomake/core/processor_count.h"
#include "orvomake/core/session_setup.h"
#include "orvomake/mixer/mix_input.h"
#include "orvomake/mixer/mix_messages.h"
#include "orvomake/mixer/mix_slots.h"

namespace fw {
namespace {

// While one packet's sound is being coded, progress is reported again this
// often, so that a cancel request is seen soon even in a long packet.
constexpr uint32_t kReportEveryMs = 250;

struct MixRun {
    OrvoMixCallback callback = nullptr;
    OrvoMixProgress progress{};
    uint32_t rate_num = 0, rate_den = 0;  // the output's frame rate
    bool cancelled = false;
    uint32_t last_report = 0;  // KVTTimerRead of the last progress report

    std::string output;

    void message(const char* text) {
        if (callback) callback(ORVOMAKE_MESSAGE, &progress, text);
    }
    // A progress report for the frame in `progress`; a non-zero answer
    // cancels the mix.
    void report() {
        last_report = KVTTimerRead();
        if (callback && callback(ORVOMAKE_PROGRESS, &progress, "") != 0) cancelled = true;
    }
    void report_if_due() {
        if (KVTTimerRead() - last_report >= kReportEveryMs) report();
    }
    // The write-failure text, then the system's reason when there is one.
    void write_failed(const FileWriter& file) {
        message(kMixMsgWrite);
        if (file.reason == 0) return;
        message(("Couldn't write " + output + ": " + std::strerror(file.reason) + ".").c_str());
    }
};

// Every slot's encoder is released when the mix ends, however it ends.
struct SlotEncoders {
    std::vector<MixSlot>& slots;
    ~SlotEncoders() {
        for (MixSlot& s : slots) AudioTrackEncoderRelease(s.track);
    }
};

// The temporary output file: the writer works on a duplicate of the
// publisher's descriptor, whose lock stays held until the file is in place.
// Closed and deleted unless it was moved into place.
struct TempOutput {
    PublishFile publish;
    FileWriter file;
    ~TempOutput() { FileWriterAbandon(file); }
};

struct MixFillContext {
    MixSlot* slot;
    MixRun* run;
};

// The track's leading silence first, then its fill callback's samples.
uint32_t mix_fill(void* context, std::span<uint8_t> area) {
    auto& c = *static_cast<MixFillContext*>(context);
    MixSlot& slot = *c.slot;
    c.run->report_if_due();
    if (c.run->cancelled) return 0;
    uint8_t* out = area.data();
    const auto bytes = static_cast<uint32_t>(area.size());
    uint32_t done = 0;
    if (slot.silence > 0) {
        done = slot.silence < bytes ? static_cast<uint32_t>(slot.silence) : bytes;
        std::memset(out, 0, done);
        slot.silence -= done;
    }
    if (done < bytes) {
        const uint32_t room = bytes - done;
        const uint32_t got = slot.fill(&c.run->progress, slot.user_data, out + done, room);
        done += got < room ? got : room;
    }
    return done;
}

void rate_message(MixRun& run, const char* format) {
    char text[192];
    std::snprintf(text, sizeof text, format, run.rate_num, run.rate_den);
    run.message(text);
}

// Opens the encoders of re-encoded and new tracks for a movie of `frames`
// frames; reports and fails on the first track that cannot be set up. Sound
// is timed by the frame rate, so a rate without a duration (a zero in it, as
// a damaged header may hold) is refused, and so is one that would make the
// sound longer than a file can hold.
bool open_encoders(std::vector<MixSlot>& slots, uint32_t frames, int32_t audio_offset, MixRun& run) {
    for (MixSlot& s : slots) {
        if (s.kind != SlotKind::kEncoded) continue;
        if (run.rate_num == 0 || run.rate_den == 0) {
            rate_message(run, kMixMsgBadRate);
            return false;
        }
        switch (AudioTrackSetup(s.track, s.params, frames, run.rate_num, run.rate_den)) {
            case AudioTrackSetupResult::kOk:
                break;
            case AudioTrackSetupResult::kBadTrack:
                run.message(kMixMsgBadTrack);
                return false;
            case AudioTrackSetupResult::kOutOfMemory:
                run.message(kMsgOutOfMemory);
                return false;
            case AudioTrackSetupResult::kTooLong:
                rate_message(run, kMsgSoundTooLong);
                return false;
        }
        s.table = s.track.table;
        s.silence = MixLeadingSilence(audio_offset, s.track.bytes_per_second, run.rate_num, run.rate_den);
    }
    return true;
}

uint32_t output_track_count(const std::vector<MixSlot>& slots) {
    uint32_t n = 0;
    for (const MixSlot& s : slots) n += s.kind != SlotKind::kRemoved;
    return n;
}

std::vector<OrvoTrackTables> output_tables(const std::vector<MixSlot>& slots) {
    std::vector<OrvoTrackTables> tables;
    for (const MixSlot& s : slots) {
        if (s.kind == SlotKind::kKept) tables.push_back(s.table);
        if (s.kind == SlotKind::kEncoded) tables.push_back(s.track.table);
    }
    return tables;
}

// The input's header with the output's track count and frame rate, then
// placeholder tables and index; the final header update fills them in.
bool write_start(FileWriter& w, const MixInput& in, const MixRun& run, uint32_t tracks) {
    uint32_t header[kOrvoHeaderWords];
    std::memcpy(header, in.header.words, sizeof header);
    header[kOrvoHdrSize] = header[kOrvoHdrFrames] = header[kOrvoHdrLargest] = 0;
    header[kOrvoHdrRateNum] = run.rate_num;
    header[kOrvoHdrRateDen] = run.rate_den;
    header[kOrvoHdrTracks] = tracks;
    bool ok = true;
    for (uint32_t v : header) ok = ok && FileWriterPut32(w, v);
    static const unsigned char zeros[4096] = {};
    uint64_t left = 12ull * tracks + 4ull * in.index.size();
    while (ok && left > 0) {
        const size_t n = left < sizeof zeros ? static_cast<size_t>(left) : sizeof zeros;
        ok = FileWriterWrite(w, zeros, n);
        left -= n;
    }
    return ok;
}

enum class FrameResult { kOk, kCancelled, kDamaged, kWriteFailed };

// Buffers reused from frame to frame: the input packet (as large as the
// largest one) and its sound chunks.
struct FrameWork {
    std::vector<uint8_t> packet;
    std::vector<std::span<const uint8_t>> chunks;
};

// Packet j of the output: the slots' audio packets in slot order, then the
// input packet's video part.
FrameResult mix_frame(const MixInput& in, uint32_t j, FrameWork& work, std::vector<MixSlot>& slots,
                      FileWriter& out, std::vector<uint32_t>& out_index, uint32_t& largest, MixRun& run) {
    std::span<const uint8_t> video;
    const std::span<const uint8_t> bytes = std::span(work.packet).first(in.packet_size(j));
    if (!MixInputReadPacket(in, j, work.packet) || !MixSplitPacket(bytes, in.tracks(), work.chunks, video)) {
        return FrameResult::kDamaged;
    }
    const auto& chunks = work.chunks;
    const uint64_t start = FileWriterTell(out);
    if (start > 0xFFFFFFFFull) return FrameResult::kWriteFailed;
    OrvoIndexBegin(out_index, j, static_cast<uint32_t>(start), in.key(j));
    bool ok = true;
    for (MixSlot& s : slots) {
        if (!ok) break;
        if (s.kind == SlotKind::kKept) {
            const auto chunk = chunks[s.input_track];
            ok = FileWriterWrite(out, chunk.data(), chunk.size());
        } else if (s.kind == SlotKind::kEncoded) {
            MixFillContext context{&s, &run};
            const uint64_t target = AudioPacketTarget(s.track.bytes_per_second, s.track.three_quarters, j,
                                                      run.rate_num, run.rate_den);
            ok = AudioWritePacket(out, s.track, target, AudioFill{mix_fill, &context, &run.cancelled});
        }
    }
    // A damaged packet may hold nothing after its sound chunks.
    ok = ok && (video.empty() || FileWriterWrite(out, video.data(), video.size()));
    if (run.cancelled && !ok) return FrameResult::kCancelled;
    const uint64_t end = FileWriterTell(out);
    if (!ok || end > 0xFFFFFFFFull) return FrameResult::kWriteFailed;
    out_index[j + 1] = static_cast<uint32_t>(end) | (in.index[j + 1] & kOrvoKeyBit);
    if (end - start > largest) largest = static_cast<uint32_t>(end - start);
    return FrameResult::kOk;
}

// Every input frame in order, with a progress report before each; a cancel
// request stops after the frame in progress.
FrameResult mix_frames(const MixInput& in, std::vector<MixSlot>& slots, FileWriter& out,
                       std::vector<uint32_t>& out_index, uint32_t& largest, MixRun& run) {
    FrameWork work;
    work.packet.resize(in.largest_packet);
    work.chunks.reserve(in.tracks());
    for (uint32_t j = 0; j < in.frames(); ++j) {
        run.progress.frame = j;
        run.progress.output_length = static_cast<uint32_t>(FileWriterTell(out));
        run.report();
        const FrameResult result = mix_frame(in, j, work, slots, out, out_index, largest, run);
        if (result != FrameResult::kOk) return result;
        if (run.cancelled) return FrameResult::kCancelled;
    }
    return FrameResult::kOk;
}

// The final header: the input's frame count, the output's largest packet,
// track tables and index; then the file is committed and closed.
bool finish_output(FileWriter& out, const MixInput& in, const std::vector<MixSlot>& slots,
                   const std::vector<uint32_t>& out_index, uint32_t largest) {
    const std::vector<OrvoTrackTables> tables = output_tables(slots);
    OrvoHeaderPatch patch;
    patch.frame_count = in.frames();
    patch.largest_packet = largest;
    patch.tracks = OrvoTrackView(tables);
    patch.index = out_index;
    return OrvoHeaderUpdate(out, patch) && FileWriterCommit(out) && FileWriterClose(out);
}

// Creates the temporary file beside the output; the input movie may be the
// output itself (it is read completely before the result replaces it) but
// never the temporary.
bool open_output(TempOutput& temp, const char* input, const char* output, MixRun& run) {
    const std::string in = input ? input : "";
    const PublishInputs inputs{{}, std::span(&in, 1)};
    PublishResult opened = output ? temp.publish.Open(output, OutputUse::kSeekable, inputs)
                                  : PublishResult{PublishError::kSystem, ENOENT, {}};
    int fd = -1;
    if (opened && (fd = fcntl(temp.publish.fd(), F_DUPFD_CLOEXEC, 0)) < 0) {
        opened = {PublishError::kSystem, errno, {}};
    }
    if (!opened) {
        run.message(kMixMsgTempFile);
        run.message(PublishErrorText(opened, output ? output : "").c_str());
        temp.publish.Abandon();
        return false;
    }
    FileWriterAttach(temp.file, fd);
    return true;
}

// Puts the finished temporary file under the output name with one atomic
// move (an old output is replaced, never deleted first). When the move fails
// the result keeps the temporary name and the user is told why; false when
// nothing could be kept.
bool move_into_place(MixRun& run, PublishFile& publish, const char* output) {
    const PublishResult moved = publish.Commit();
    if (moved) return true;
    if (moved.error == PublishError::kNotMoved) run.message(kMsgRename);
    run.message(PublishErrorText(moved, output).c_str());
    return !publish.temp().empty();
}

uint32_t mix(const char* input, const char* output, uint32_t input_offset, uint32_t rate_num,
             uint32_t rate_den, int32_t audio_offset, std::span<OrvoMixTrack> descriptors,
             OrvoMixCallback callback) {
    MixRun run;
    run.callback = callback;
    run.output = output ? output : "";

    MixInput in;
    switch (MixInputOpen(in, input, input_offset)) {
        case MixInputStatus::kOk:
            break;
        case MixInputStatus::kCannotOpen:
            run.message(kMixMsgOpenInput);
            return 0;
        case MixInputStatus::kNotOrvo:
            run.message(kMixMsgNotOrvo);
            return 0;
        case MixInputStatus::kDamaged:
            run.message(kMixMsgDamaged);
            return 0;
    }

    TempOutput temp;
    if (!open_output(temp, input, output, run)) return 0;

    const FrameRate rate = rate_num != 0 && rate_den != 0
                               ? ReduceFrameRate(rate_num, rate_den)
                               : FrameRate{in.header.rate_num(), in.header.rate_den()};
    run.rate_num = rate.num;
    run.rate_den = rate.den;

    std::vector<MixSlot> slots = MixPlanSlots({in.max_decoded, in.formats, in.ids}, descriptors);
    SlotEncoders encoders{slots};
    if (!open_encoders(slots, in.frames(), audio_offset, run)) return 0;
    if (!write_start(temp.file, in, run, output_track_count(slots))) {
        run.write_failed(temp.file);
        return 0;
    }

    std::vector<uint32_t> out_index(in.index.size(), 0);
    uint32_t largest = 0;
    switch (mix_frames(in, slots, temp.file, out_index, largest, run)) {
        case FrameResult::kOk:
            break;
        case FrameResult::kCancelled:
            return 0;  // the temporary file goes with `temp`
        case FrameResult::kDamaged:
            run.message(kMixMsgDamaged);
            return 0;
        case FrameResult::kWriteFailed:
            run.write_failed(temp.file);
            return 0;
    }
    const uint64_t length = FileWriterLength(temp.file);
    if (!finish_output(temp.file, in, slots, out_index, largest)) {
        run.write_failed(temp.file);
        return 0;
    }
    in.Close();  // the input may be the file about to be replaced
    if (!move_into_place(run, temp.publish, output)) return 0;
    return static_cast<uint32_t>(length);
}

}  // namespace
}  // namespace fw

static uint32_t mix_export(const char* input, const char* output, uint32_t input_offset, uint32_t rate_num,
                           uint32_t rate_den, int32_t audio_offset, uint32_t track_count,
                           OrvoMixTrack* tracks, OrvoMixCallback callback) {
    fw::ProcessorCount();
    if (track_count == 0 || !tracks) return 0;
    try {
        return fw::mix(input, output, input_offset, rate_num, rate_den, audio_offset, {tracks, track_count},
                       callback);
    } catch (const std::bad_alloc&) {
        OrvoMixProgress progress{};
        if (callback) callback(ORVOMAKE_MESSAGE, &progress, fw::kMsgOutOfMemory);
        return 0;
    }
}

FW_API uint32_t OrvoMix(const char* input, const char* output, uint32_t input_offset, uint32_t rate_num,
                        uint32_t rate_den, int32_t audio_offset, uint32_t track_count, OrvoMixTrack* tracks,
                        OrvoMixCallback callback) FW_NOEXCEPT try {
    return mix_export(input, output, input_offset, rate_num, rate_den, audio_offset, track_count, tracks,
                      callback);
} catch (...) {
    return 0;
}
