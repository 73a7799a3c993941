// The sound track of a Zembra movie, fetched frame by frame. Its length is
// the movie's duration at the track's rate; frames that hold less end the
// sound early.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kvt_zembra.h"
#include "sound_reader.h"

namespace fw::sound {
namespace {

// request.track counts 1 to 7; larger numbers pick the seventh track.
constexpr uint32_t kTracks = 7;
constexpr uint32_t kNoSamples = 0xFFFFFFFFu;

struct MovieCloser {
    void operator()(ZembMovie* m) const { ZembClose(m); }
};

class ZembraSound final : public SoundReader {
public:
    // The mask's bit, ZEMB_TRACK_SHIFT plus the track index, names the track to ZembTrackSoundSize
    // and ZembTrackSound.
    ZembraSound(ZembMovie* movie, int fd, uint32_t track)
        : movie_(movie), fd_(fd), mask_(1u << (ZEMB_TRACK_SHIFT + track)) {}
    // The movie opened on the descriptor is closed before the descriptor itself.
    ~ZembraSound() override {
        movie_.reset();
        if (fd_ >= 0) ::close(fd_);
    }
    // Copies from the held frame's sound, fetching the next frame when it is used up; frames with
    // no sound are passed over. It returns short only when frames run out or a read fails.
    uint32_t read(std::span<uint8_t> dest) override {
        uint32_t done = 0;
        while (done < dest.size()) {
            if (held_ == used_ && !fetch_next()) break;
            const uint32_t n = std::min<uint32_t>(held_ - used_, static_cast<uint32_t>(dest.size()) - done);
            if (n > 0) std::memcpy(dest.data() + done, frame_.data() + used_, n);
            used_ += n;
            done += n;
        }
        return done;
    }
    // failure_ is kept, so a sound whose read failed stays ended after a rewind.
    bool rewind() override {
        ZembSeek(movie_.get(), 1);
        next_frame_ = 0;
        held_ = used_ = 0;
        return true;
    }

private:
    // The next frame's sound; false after the last frame or a read failure.
    bool fetch_next() {
        ZembMovie* m = movie_.get();
        if (next_frame_ >= m->frames || !failure_.empty()) return false;
        const uint32_t size = ZembTrackSoundSize(m, mask_);  // at most 16 MiB, checked by the reader
        frame_.resize(size);
        uint32_t got = size ? ZembTrackSound(m, frame_.data(), mask_) : 0;
        // A size beyond the buffer, or kNoSamples, counts as an empty frame, so read never copies
        // past the end of frame_.
        if (got == kNoSamples || got > size) got = 0;
        held_ = got;
        used_ = 0;
        // Counted before the failure check, so the message names the failing frame by its 1-based
        // number.
        ++next_frame_;
        if (m->read_error) {
            failure_ = "The Zembra movie cannot be read past frame " + std::to_string(next_frame_) + ".";
            held_ = 0;
            return false;
        }
        ZembAdvance(m);
        return true;
    }

    std::unique_ptr<ZembMovie, MovieCloser> movie_;
    int fd_;
    uint32_t mask_;
    std::vector<uint8_t> frame_;
    uint32_t held_ = 0, used_ = 0, next_frame_ = 0;
};

PcmLayout layout_of(uint32_t word) {
    // Compressed tracks with the transform flag are read as 16-bit whatever their 16-bit flag
    // says.
    const bool transform = (word & ZEMB_TRACK_COMPRESSED) && (word & ZEMB_TRACK_TRANSFORM);
    return {word & ZEMB_TRACK_RATE_MASK, (word & ZEMB_TRACK_16BIT) || transform ? 16u : 8u,
            word & ZEMB_TRACK_STEREO ? 2u : 1u};
}

}  // namespace

// fd < 0: open by name; else the movie starts at the descriptor's position.
ProbeResult open_zembra_at(int fd, const SoundRequest& request, SoundProbeOutcome& out) {
    ZembMovie* m =
        fd >= 0 ? ZembOpen(ZEMB_FD_SOURCE(fd), ZEMB_OPEN_HANDLE, 0) : ZembOpen(request.name.c_str(), 0, 0);
    if (!m) {
        // The reader would own the descriptor; with no reader it is closed here, as on each
        // refusal below.
        if (fd >= 0) ::close(fd);
        return ProbeResult::not_mine;
    }
    std::unique_ptr<ZembMovie, MovieCloser> movie(m);
    uint32_t track = 0;
    bool chosen = request.track != 0;
    if (chosen) {
        // Counted from 1: a track of 9 is clamped to 7 and becomes index 6.
        track = std::min(request.track, kTracks) - 1;
        if (m->tracks[track] == 0) {
            out.refusal = "No sound found in the specified Zembra track.";
            movie.reset();
            if (fd >= 0) ::close(fd);
            return ProbeResult::refused;
        }
    } else {
        while (track < kTracks && m->tracks[track] == 0) ++track;
        if (track == kTracks) {
            out.refusal = "No sound found in the Zembra file.";
            movie.reset();
            if (fd >= 0) ::close(fd);
            return ProbeResult::refused;
        }
    }
    const PcmLayout layout = layout_of(m->tracks[track]);
    // A negative period is already in 1/100000 s; a positive one is multiplied by 100, so 667
    // gives 66700.
    const uint64_t period =
        m->period < 0 ? static_cast<uint64_t>(-int64_t{m->period}) : 100 * uint64_t(m->period);
    if (!valid_layout(layout) || period == 0) {
        out.refusal = "Error opening the audio input file.\n\n" + request.name +
                      ": The Zembra movie's sound track or frame period is damaged.";
        movie.reset();
        if (fd >= 0) ::close(fd);
        return ProbeResult::refused;
    }
    // Sound frames = rate x movie frames x period / 100000, computed in 128 bits: 22050 Hz, 300
    // frames and period 66667 give 4410022, cut to 2^48 at most.
    const unsigned __int128 duration =
        static_cast<unsigned __int128>(layout.rate) * m->frames * period / 100000;
    const auto frames = static_cast<uint64_t>(std::min<unsigned __int128>(duration, uint64_t{1} << 48));
    out.facts.layout = layout;
    out.facts.bytes = frames * layout.frame_bytes();
    out.facts.frame_period = period;
    out.facts.kind = SOUND_SOURCE_ZEMBRA;
    out.facts.type_name = chosen ? "" : "Zembra";
    // The reader now owns both the movie and the descriptor.
    out.reader = std::make_unique<ZembraSound>(movie.release(), fd, track);
    return ProbeResult::opened;
}

ProbeResult probe_zembra_sound(const SoundRequest& request, SoundProbeOutcome& out) {
    return open_zembra_at(-1, request, out);
}

}  // namespace fw::sound
