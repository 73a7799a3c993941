// Decoding an Orvo movie's sound track for the tools.
#include "orvo_sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace fw::tools {
namespace {

constexpr uint32_t kSoundByHandle = 0x8A04000;  // sound source flags, by descriptor, no prefill
const char kNoSound[] = "No sound found in the Orvo file.";

}  // namespace

OrvoSoundReader::~OrvoSoundReader() { close_all(); }

// The track is closed before the reader it was opened from. The fields are then cleared, so a
// second call or the destructor closes nothing twice.
void OrvoSoundReader::close_all() {
    OrvoAudioTrackClose(track_);
    OrvoReaderClose(reader_);
    if (fd_ >= 0) ::close(fd_);
    track_ = nullptr;
    reader_ = nullptr;
    fd_ = -1;
}

std::string OrvoSoundReader::open(const std::string& path, uint64_t offset, uint32_t index) {
    // Opening again drops the previous movie first.
    close_all();
    not_orvo_ = false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The descriptor is set at the movie's start before the reader gets it. A failure to open or
    // to seek is counted as not an Orvo movie.
    if (fd_ < 0 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
        not_orvo_ = true;
        return "Error opening file.";
    }
    OrvoReaderSelectTracks(0, nullptr);
    reader_ = OrvoReaderOpen(ORVO_FD_SOURCE(fd_), kSoundByHandle);
    if (!reader_) {
        // A file that starts like an Orvo movie is a damaged one, not some
        // other kind of file.
        char magic[3] = {};
        const bool looks_orvo =
            ::pread(fd_, magic, 3, static_cast<off_t>(offset)) == 3 && std::memcmp(magic, "ORV", 3) == 0;
        // The reader's reason is copied before close_all.
        const std::string why = OrvoReaderLastError();
        not_orvo_ = !looks_orvo;
        close_all();
        return looks_orvo ? "The Orvo movie is damaged: " + why : why;
    }
    OrvoReaderSetVideo(reader_, 0);
    index_ = index;
    track_ = OrvoAudioTrackOpen(reader_, index);
    if (!track_) {
        const uint32_t tracks = OrvoReaderTrackCount(reader_);
        close_all();
        // For example, index 3 in a movie with 2 tracks gives "no sound track 3 (it has 2, counted
        // from 0)". With no tracks at all, the answer is "No sound found".
        if (index >= tracks && tracks > 0) {
            return "The Orvo movie has no sound track " + std::to_string(index) + " (it has " +
                   std::to_string(tracks) + ", counted from 0).";
        }
        return kNoSound;
    }
    format_ = {track_->sample_rate, track_->channels, track_->bits};
    // The size comes from the file's track table: the buffer is allocated
    // untouched, so only what the packets really decode takes memory.
    packet_.reset(new (std::nothrow) uint8_t[size_t{track_->buffer_size} + 16]);
    if (!packet_) {
        close_all();
        return "Out of memory.";
    }
    // The movie's duration at the track's rate.
    total_ = reader_->rate_num == 0
                 ? 0
                 : static_cast<uint64_t>(static_cast<unsigned __int128>(format_.rate) * reader_->frames *
                                         reader_->rate_div / reader_->rate_num);
    // By default the whole track is selected and the reader starts at the beginning.
    select(0, -1);
    return {};
}

void OrvoSoundReader::select(int64_t start_ms, int64_t end_ms) {
    // Converts milliseconds to sample frames; 1500 ms at 44100 Hz is 66150.
    auto frames_at = [&](int64_t ms) { return static_cast<uint64_t>(ms) * format_.rate / 1000; };
    // A start of 0 or below means the very beginning.
    skip_ = start_ms > 0 ? frames_at(start_ms) : 0;
    length_ = skip_ < total_ ? total_ - skip_ : 0;
    // frames_at never decreases, so wanted cannot wrap here; end_ms equal to start_ms gives an
    // empty selection.
    if (end_ms >= 0 && end_ms >= start_ms) {
        const uint64_t wanted = frames_at(end_ms) - skip_;
        if (wanted < length_) length_ = wanted;
    }
    rewind();
}

int64_t OrvoSoundReader::movie_ms(uint64_t frames) const {
    if (!reader_ || reader_->rate_num == 0) return 0;
    const unsigned __int128 ms =
        static_cast<unsigned __int128>(frames) * 1000 * reader_->rate_div / reader_->rate_num;
    // Clamped so a huge frame count still fits the return type.
    return ms > INT64_MAX ? INT64_MAX : static_cast<int64_t>(ms);
}

void OrvoSoundReader::rewind() {
    if (!reader_) return;
    // The decoder carries each block's tail into the next: it starts over
    // with the first packet.
    OrvoReaderSeek(reader_, 1, 1);
    // The track is reopened as well, so its decoder state also starts from scratch.
    OrvoAudioTrackClose(track_);
    track_ = OrvoAudioTrackOpen(reader_, index_);
    // failed_ is never cleared here; once set, it stays set until the next open.
    if (!track_) failed_ = true;
    next_frame_ = 0;
    held_ = used_ = 0;
    to_skip_ = skip_;
    left_ = length_;
}

bool OrvoSoundReader::decode_next_packet() {
    // Decoding stops after the movie's last frame or after any failure.
    if (!track_ || failed_ || next_frame_ >= reader_->frames) return false;
    held_ = OrvoAudioTrackDecode(track_, packet_.get());
    used_ = 0;
    ++next_frame_;
    // A read error marks the source failed, but this packet's bytes are still delivered.
    if (reader_->read_error) failed_ = true;
    OrvoReaderStep(reader_);
    return true;
}

uint32_t OrvoSoundReader::read(int16_t* out, uint32_t count) {
    const uint32_t sample_bytes = format_.bits == 16 ? 2 : 1;
    const uint32_t frame_bytes = sample_bytes * format_.channels;
    uint32_t done = 0;
    while (done < count && left_ > 0) {
        // Less than one whole sample frame left means the packet is used up; a partial frame is
        // dropped when used_ resets to 0.
        if (held_ - used_ < frame_bytes) {
            if (!decode_next_packet()) break;
            continue;
        }
        const uint8_t* p = packet_.get() + used_;
        used_ += frame_bytes;
        // The start is reached by decoding and discarding whole sample frames.
        if (to_skip_ > 0) {
            --to_skip_;
            continue;
        }
        int16_t* dst = out + size_t{done} * format_.channels;
        for (uint32_t c = 0; c < format_.channels; ++c) {
            if (sample_bytes == 2) {
                const uint8_t* sample = p + 2 * size_t{c};
                // 16-bit samples are little-endian.
                dst[c] = static_cast<int16_t>(sample[0] | sample[1] << 8);
            } else {
                // Unsigned 8-bit samples centred on 128 are widened, so 0 becomes -32768 and 255
                // becomes 32512.
                dst[c] = static_cast<int16_t>((p[c] - 128) * 256);
            }
        }
        ++done;
        --left_;
    }
    return done;
}

}  // namespace fw::tools
