// The sound track of an Orvo movie, decoded packet by packet. Its length is
// the movie's duration at the track's rate; packets that decode to less end
// the sound early.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "kvt_reader.h"
#include "sound_reader.h"

namespace fw::sound {
namespace {

constexpr uint32_t kSoundByHandle = 0x8A04000;  // by descriptor, no read-ahead fill

// Decodes one packet per movie frame into packet_. held_ is how many bytes it holds, used_ how
// many are already delivered, and next_frame_ the movie frame to decode next.
class OrvoSound final : public SoundReader {
public:
    // Closes in the reverse order of opening; fd_ stays -1 when open was never called.
    ~OrvoSound() override {
        OrvoAudioTrackClose(track_);
        OrvoReaderClose(reader_);
        if (fd_ >= 0) ::close(fd_);
    }
    // Takes the descriptor over whatever happens.
    std::string open(int fd, uint32_t index) {
        // fd_ is stored before anything can fail, so the destructor closes the descriptor on every
        // path.
        fd_ = fd;
        index_ = index;
        OrvoReaderSelectTracks(0, nullptr);
        reader_ = OrvoReaderOpen(ORVO_FD_SOURCE(fd_), kSoundByHandle);
        if (!reader_) return OrvoReaderLastError();
        OrvoReaderSetVideo(reader_, 0);
        track_ = OrvoAudioTrackOpen(reader_, index_);
        // A missing track is not an error here: the empty string is returned, and the caller,
        // finding track() null, refuses with a message about missing sound.
        if (!track_) return {};
        // Sized from the track table; untouched pages cost nothing.
        packet_.reset(new (std::nothrow) uint8_t[size_t{track_->buffer_size} + 16]);
        if (!packet_) return "Out of memory.";
        return {};
    }
    OrvoReader* reader() const { return reader_; }
    const OrvoAudioTrack* track() const { return track_; }

    uint32_t read(std::span<uint8_t> dest) override {
        const uint32_t frame_bytes = track_->bits / 8 * track_->channels;
        uint32_t done = 0;
        // Only whole sample frames are copied. With 4-byte frames, 1000 bytes held and 6 bytes of
        // room, 4 bytes are copied, and the loop ends once less than a frame of room is left.
        while (dest.size() - done >= frame_bytes) {
            if (held_ == used_ && !decode_next()) break;
            uint32_t n = std::min<uint32_t>(held_ - used_, static_cast<uint32_t>(dest.size()) - done);
            n -= n % frame_bytes;
            if (n == 0) {  // a packet that ends inside a sample frame
                // The leftover bytes, fewer than one frame, are dropped.
                used_ = held_;
                continue;
            }
            std::memcpy(dest.data() + done, packet_.get() + used_, n);
            used_ += n;
            done += n;
        }
        return done;
    }
    bool rewind() override {
        // The decoder carries each block's tail into the next: start over
        // from the first packet with a fresh track.
        OrvoReaderSeek(reader_, 0, 1);
        OrvoAudioTrackClose(track_);
        track_ = OrvoAudioTrackOpen(reader_, index_);
        next_frame_ = 0;
        held_ = used_ = 0;
        if (!track_) failure_ = "The Orvo sound track cannot be restarted.";
        return track_ != nullptr;
    }

private:
    // No packet is decoded after the movie's last frame, without a track, or once a failure is
    // recorded. The decoded size is capped at the buffer.
    bool decode_next() {
        if (!track_ || next_frame_ >= reader_->frames || !failure_.empty()) return false;
        held_ = std::min(OrvoAudioTrackDecode(track_, packet_.get()), track_->buffer_size);
        used_ = 0;
        ++next_frame_;
        if (reader_->read_error) {
            // next_frame_ is already advanced, so a failure on the first packet reports frame 1.
            failure_ = "The Orvo movie cannot be read past frame " + std::to_string(next_frame_) + ".";
            held_ = 0;
            return false;
        }
        OrvoReaderStep(reader_);
        return true;
    }

    int fd_ = -1;
    OrvoReader* reader_ = nullptr;
    OrvoAudioTrack* track_ = nullptr;
    uint32_t index_ = 0;
    std::unique_ptr<uint8_t[]> packet_;
    uint32_t held_ = 0, used_ = 0, next_frame_ = 0;
};

std::string open_refusal(const std::string& name, const std::string& why) {
    return "Error opening the audio input file.\n\n" + name + ": " + why;
}

}  // namespace

ProbeResult open_orvo_at(int fd, uint64_t offset, const SoundRequest& request, SoundProbeOutcome& out) {
    char magic[3] = {};
    const bool looks_orvo =
        ::pread(fd, magic, 3, static_cast<off_t>(offset)) == 3 && std::memcmp(magic, "ORV", 3) == 0;
    if (!looks_orvo || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ::close(fd);
        return ProbeResult::not_mine;
    }
    // On not_mine this function closes the descriptor itself. Past this point the OrvoSound owns
    // it, and a refusal drops the reader, which closes it.
    auto sound = std::make_unique<OrvoSound>();
    const std::string why = sound->open(fd, request.track);
    if (!why.empty()) {
        out.refusal = open_refusal(request.name, "The Orvo movie is damaged: " + why);
        return ProbeResult::refused;
    }
    const OrvoAudioTrack* t = sound->track();
    const OrvoReader* r = sound->reader();
    if (!t) {
        const uint32_t tracks = OrvoReaderTrackCount(r);
        out.refusal = "No sound found in the Orvo file.";
        // The track number is reported only when it lies past the movie's existing tracks.
        if (request.track >= tracks && tracks > 0)
            out.refusal += "\n\nThe Orvo movie has no sound track " + std::to_string(request.track) +
                           " (it has " + std::to_string(tracks) + ", counted from 0).";
        return ProbeResult::refused;
    }
    const PcmLayout layout{t->sample_rate, t->bits, t->channels};
    // Zero rate terms are refused before they are divided by below.
    if (!valid_layout(layout) || r->rate_num == 0 || r->rate_div == 0) {
        out.refusal = open_refusal(request.name, "The Orvo movie's sound track or frame rate is damaged.");
        return ProbeResult::refused;
    }
    // The movie's duration at the track's rate, in whole sample frames.
    const unsigned __int128 duration =
        static_cast<unsigned __int128>(layout.rate) * r->frames * r->rate_div / r->rate_num;
    // 48000 Hz over 250 frames at 25 fps (rate_num 25, rate_div 1) is 480000 sample frames. The
    // 128-bit product cannot overflow, and the result is capped at 2^48.
    const auto frames = static_cast<uint64_t>(std::min<unsigned __int128>(duration, uint64_t{1} << 48));
    out.facts.layout = layout;
    out.facts.bytes = frames * layout.frame_bytes();
    // The period is in 1/100000 s, so 25 fps gives 4000.
    out.facts.frame_period = uint64_t{100000} * r->rate_div / r->rate_num;
    out.facts.kind = SOUND_SOURCE_ORVO;
    out.facts.type_name.clear();
    out.reader = std::move(sound);
    return ProbeResult::opened;
}

ProbeResult probe_orvo_sound(const SoundRequest& request, SoundProbeOutcome& out) {
    // A name that cannot be opened is left to other probes, and a plain file is checked from its
    // start.
    const int fd = ::open(request.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ProbeResult::not_mine;
    return open_orvo_at(fd, 0, request, out);
}

}  // namespace fw::sound
