// The sound track of a QuickTime or MP4 movie through the QuickTime sound
// reader: every coding it decodes (PCM of all stored kinds, AAC, MP3, MP2).
// The reader pads the end of a track with silence, so this side counts the
// track's bytes itself and never asks past them.
#include <algorithm>

#include "kvt_quicktime.h"
#include "kvtutil/input/mp4/mp4_file.h"
#include "kvtutil/input/source_state.h"
#include "sound_reader.h"

namespace fw::sound {
namespace {

constexpr int32_t kProbeBufferBytes = 16384;

struct ReaderCloser {
    void operator()(QTSFileReader* r) const { QTSFileClose(r); }
};
using QtSoundPtr = std::unique_ptr<QTSFileReader, ReaderCloser>;

std::string fourcc_text(uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((v >> shift) & 0xFF);
        s += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return s;
}

class QuickTimeSound final : public SoundReader {
public:
    explicit QuickTimeSound(QtSoundPtr reader)
        : reader_(std::move(reader)), frame_bytes_(reader_->bits / 8 * reader_->channels) {}

    uint32_t read(std::span<uint8_t> dest) override {
        const uint64_t left = reader_->bytes - std::min(reader_->bytes, position_);
        const auto want = static_cast<uint32_t>(std::min<uint64_t>(dest.size(), left));
        uint32_t done = 0;
        while (done + frame_bytes_ <= want) {
            const uint32_t got = QTSFileGet(reader_.get(), dest.data() + done, want - done);
            if (got == 0) break;
            done += got;
        }
        position_ += done;
        note_errors();
        return done;
    }
    bool rewind() override {
        QTSFileGoto(reader_.get(), 0);
        position_ = 0;
        return true;
    }
    // The reader is placed at the last whole millisecond at or before the
    // target; the few frames from there on are read and dropped, so the
    // position is exact to the sample frame.
    bool skip(uint64_t bytes) override {
        const uint64_t target = std::min(reader_->bytes, position_ + bytes) / frame_bytes_;
        const uint64_t ms = std::min<uint64_t>(target * 1000 / reader_->rate, UINT32_MAX);
        QTSFileGoto(reader_.get(), static_cast<uint32_t>(ms));
        position_ = reader_->position;
        return SoundReader::skip(target * frame_bytes_ - std::min(position_, target * frame_bytes_));
    }

private:
    // Packets that could not be read or decoded are delivered as silence
    // (the length stays); the user is told once.
    void note_errors() {
        if (reader_->errors == 0 || !failure_.empty()) return;
        failure_ = "Sound packets of the movie cannot be read or decoded; silence takes their place.";
    }

    QtSoundPtr reader_;
    uint32_t frame_bytes_;
    uint64_t position_ = 0;
};

std::string refusal(const std::string& name, const std::string& why) {
    return "Error opening the audio input file.\n\n" + name + ": " + why;
}

// Why the track-th sound track (0 and 1 the first) cannot be read: the movie
// has no such track, or the reader refused it.
std::string why_no_sound(const mp4::Movie& movie, uint32_t track) {
    uint32_t seen = 0;
    const mp4::Track* wanted = nullptr;
    for (const mp4::Track& t : movie.tracks) {
        if (t.handler == mp4::box_type("soun") && ++seen == std::max<uint32_t>(track, 1)) wanted = &t;
    }
    if (seen == 0) return "The movie has no sound track.";
    if (!wanted)
        return "The movie has " + std::to_string(seen) + " sound track(s), counted from 1; track " +
               std::to_string(track) + " was asked for.";
    if (wanted->samples.empty()) return "The movie's sound track holds no sound.";
    return "The movie's sound (coding '" + fourcc_text(wanted->format) +
           "') is not one that can be decoded, or its first packets are damaged.";
}

}  // namespace

ProbeResult probe_quicktime_sound(const SoundRequest& request, SoundProbeOutcome& out) {
    mp4::Movie movie;
    {
        fw::input::FilePtr file(KVTFileOpen(kProbeBufferBytes, request.name.c_str(), KVTFILE_READ));
        if (!file) return ProbeResult::not_mine;
        fw::avi::FileBytes bytes(file.get());
        if (!mp4::parse_movie(bytes, movie)) return ProbeResult::not_mine;
    }
    QtSoundPtr reader(QTSFileOpen(request.name.c_str(), request.track));
    if (!reader) {
        out.refusal = refusal(request.name, why_no_sound(movie, request.track));
        return ProbeResult::refused;
    }
    const PcmLayout layout{reader->rate, reader->bits, reader->channels};
    if (!valid_layout(layout)) {
        out.refusal = refusal(request.name, "The movie's sound format is damaged.");
        return ProbeResult::refused;
    }
    out.facts.layout = layout;
    out.facts.bytes = reader->bytes - reader->bytes % layout.frame_bytes();
    if (reader->frame_rate_num && reader->frame_rate_den)
        out.facts.frame_period = uint64_t{100000} * reader->frame_rate_den / reader->frame_rate_num;
    out.facts.kind = SOUND_SOURCE_QUICKTIME;
    out.facts.type_name = "QuickTime";
    out.reader = std::make_unique<QuickTimeSound>(std::move(reader));
    return ProbeResult::opened;
}

}  // namespace fw::sound
