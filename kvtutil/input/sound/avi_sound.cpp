// The sound stream of an AVI file: PCM read chunk by chunk through the
// stream's index (idx1, the OpenDML index, or a scan of the movi list); MP3
// and MP2 decoded by the AVI sound reader.
#include <algorithm>

#include "kvt_file.h"
#include "kvtutil/input/avi/avi_file.h"
#include "kvtutil/input/avi/avi_sound.h"
#include "sound_reader.h"

namespace fw::sound {
namespace {

using avi::AviFile;
using avi::FileBytes;
using avi::fourcc;
using avi::Stream;

constexpr int32_t kBufferBytes = 16384;
// WAVE format tags for PCM, MPEG audio (MP2) and MP3.
constexpr uint16_t kPcmTag = 1, kMpegTag = 0x50, kMp3Tag = 0x55;

struct FileCloser {
    void operator()(KVTFile* f) const { KVTFileClose(f); }
};
using FilePtr = std::unique_ptr<KVTFile, FileCloser>;

// Delivers raw PCM bytes from the index entries in order. chunk_ is the entry being read,
// in_chunk_ the bytes already taken from it, and delivered_ the bytes handed out so far, capped at
// total_.
class AviSound final : public SoundReader {
public:
    AviSound(FilePtr file, std::vector<avi::IndexEntry> chunks, uint64_t total)
        : file_(std::move(file)), bytes_(file_.get()), chunks_(std::move(chunks)), total_(total) {}

    uint32_t read(std::span<uint8_t> dest) override {
        uint32_t done = 0;
        while (done < dest.size() && delivered_ < total_ && chunk_ < chunks_.size()) {
            const avi::IndexEntry& c = chunks_[chunk_];
            // Each pass copies the least of what is left of the chunk, of dest and of total_. A
            // chunk of size 0 gives n = 0 and is passed by the step below.
            uint64_t n = std::min<uint64_t>({c.size - in_chunk_, dest.size() - done, total_ - delivered_});
            if (n > 0 && !bytes_.read(c.offset + in_chunk_, dest.data() + done, static_cast<uint32_t>(n))) {
                failure_ = "The AVI sound chunk at byte " + std::to_string(c.offset) + " cannot be read.";
                // Lowering total_ to delivered_ makes this read and every later one stop here.
                total_ = delivered_;
                break;
            }
            done += static_cast<uint32_t>(n);
            delivered_ += n;
            in_chunk_ += static_cast<uint32_t>(n);
            if (in_chunk_ == c.size) ++chunk_, in_chunk_ = 0;
        }
        return done;
    }
    bool rewind() override {
        chunk_ = 0;
        in_chunk_ = 0;
        delivered_ = 0;
        return true;
    }
    // Whole chunks are stepped over without reading them.
    bool skip(uint64_t n) override {
        // At byte 1000 of a 4000-byte chunk followed by another of 4000, skipping 5000 takes 3000
        // from the first chunk and leaves in_chunk_ at 2000 in the second.
        n = std::min(n, total_ - delivered_);
        delivered_ += n;
        while (n > 0 && chunk_ < chunks_.size()) {
            const uint64_t here = std::min<uint64_t>(chunks_[chunk_].size - in_chunk_, n);
            n -= here;
            in_chunk_ += static_cast<uint32_t>(here);
            if (in_chunk_ == chunks_[chunk_].size) ++chunk_, in_chunk_ = 0;
        }
        return true;
    }

private:
    FilePtr file_;
    // bytes_ is built from file_ in the constructor, so it must stay declared after file_.
    FileBytes bytes_;
    std::vector<avi::IndexEntry> chunks_;
    uint64_t total_, delivered_ = 0;
    size_t chunk_ = 0;
    uint32_t in_chunk_ = 0;
};

// MPEG audio, decoded. Chunks that do not decode are delivered as silence
// (the length stays); the user is told once.
class AviCodedSound final : public SoundReader {
public:
    explicit AviCodedSound(std::unique_ptr<avi::AviSound> sound) : sound_(std::move(sound)) {}

    uint32_t read(std::span<uint8_t> dest) override {
        const auto n = static_cast<uint32_t>(sound_->read(dest));
        // position_ counts sample frames, so 4096 bytes of 16-bit stereo add 1024.
        position_ += n / sound_->format().frame_bytes();
        if (sound_->errors() > 0 && failure_.empty())
            failure_ = "Sound chunks of the AVI file cannot be read or decoded; silence takes their place.";
        return n;
    }
    bool rewind() override {
        sound_->seek(0);
        position_ = 0;
        return true;
    }
    bool skip(uint64_t bytes) override {
        // Bytes are turned into sample frames and the decoder seeks to the new frame. With 4-byte
        // frames, a skip of 10 bytes moves 2 frames.
        position_ += bytes / sound_->format().frame_bytes();
        sound_->seek(position_);
        return true;
    }

private:
    std::unique_ptr<avi::AviSound> sound_;
    uint64_t position_ = 0;
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened first so that shifting it by 24 stays unsigned.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

uint64_t frame_period(const Stream* video) {
    // The video frame period is in 1/100000 s, so rate 25 and scale 1 give 4000. No video stream,
    // or a zero rate or scale, gives 0.
    return video && video->rate && video->scale ? uint64_t{100000} * video->scale / video->rate : 0;
}

// MP3 or MP2: the AVI sound reader decodes the stream (its tracks count from
// 1, ours from 0).
ProbeResult open_coded(const SoundRequest& request, const Stream* video, SoundProbeOutcome& out,
                       const std::string& where) {
    std::unique_ptr<avi::AviSound> coded = avi::AviSound::open(request.name, request.track + 1);
    if (!coded) {
        out.refusal = where + "The AVI sound stream is MPEG audio that does not decode.";
        return ProbeResult::refused;
    }
    const avi::SoundFormat& f = coded->format();
    out.facts.layout = PcmLayout{f.rate, f.bits, f.channels};
    if (!valid_layout(out.facts.layout)) {
        out.refusal = where + "The AVI sound stream decodes to a format that cannot be delivered.";
        return ProbeResult::refused;
    }
    // The length comes from the decoder's count of sample frames, not from the index.
    out.facts.bytes = coded->sample_frames() * f.frame_bytes();
    out.facts.frame_period = frame_period(video);
    out.facts.kind = SOUND_SOURCE_AVI;
    out.facts.type_name = "AVI";
    out.reader = std::make_unique<AviCodedSound>(std::move(coded));
    return ProbeResult::opened;
}

}  // namespace

ProbeResult probe_avi_sound(const SoundRequest& request, SoundProbeOutcome& out) {
    FilePtr file(KVTFileOpen(kBufferBytes, request.name.c_str(), KVTFILE_READ));
    // Files that cannot be opened or parsed as AVI are left to other probes.
    if (!file) return ProbeResult::not_mine;
    FileBytes bytes(file.get());
    AviFile parsed;
    if (!avi::parse_avi(bytes, parsed)) return ProbeResult::not_mine;
    const Stream* sound = nullptr;
    const Stream* video = nullptr;
    uint32_t seen = 0;
    for (const Stream& s : parsed.streams) {
        if (s.type == fourcc("vids") && !video) video = &s;
        // Audio streams are counted from 0 in file order, so with track 1 the second auds stream
        // is chosen. seen ends as the total so that the refusal can say how many there are. The
        // first video stream only supplies the frame period.
        if (s.type == fourcc("auds") && seen++ == request.track) sound = &s;
    }
    const std::string where = "Error opening the audio input file.\n\n" + request.name + ": ";
    if (!sound) {
        out.refusal = where + (seen ? "The AVI file has " + std::to_string(seen) +
                                          " sound stream(s), counted from 0; stream " +
                                          std::to_string(request.track) + " was asked for."
                                    : std::string("The AVI file has no sound stream."));
        return ProbeResult::refused;
    }
    const std::vector<uint8_t>& f = sound->format;
    // A format block under 2 bytes gives tag 0, which is refused below.
    const uint16_t tag = f.size() >= 2 ? le16(f.data()) : 0;
    if (tag == kMp3Tag || tag == kMpegTag) return open_coded(request, video, out, where);
    if (f.size() < 16 || tag != kPcmTag) {
        out.refusal = where + "The AVI sound's coding (format " + std::to_string(tag) +
                      ") is not one that can be decoded (PCM, MP3 and MP2 are).";
        return ProbeResult::refused;
    }
    // These are the WAVEFORMAT fields: channels at byte 2, rate at byte 4 and bits per sample at
    // byte 14.
    const PcmLayout layout{le32(f.data() + 4), le16(f.data() + 14), le16(f.data() + 2)};
    if (!valid_layout(layout)) {
        out.refusal = where + "The AVI sound is PCM of " + std::to_string(layout.bits) + " bits, " +
                      std::to_string(layout.channels) + " channels at " + std::to_string(layout.rate) +
                      " Hz; only 8 or 16 bits, mono or stereo, 1 to 1000000 Hz is read.";
        return ProbeResult::refused;
    }
    // What the index holds, in whole sample frames; chunks past the end of
    // the file are cut to it.
    uint64_t total = 0;
    std::vector<avi::IndexEntry> chunks;
    chunks.reserve(sound->index.size());
    for (avi::IndexEntry c : sound->index) {
        // Entries starting at or past the end of the file are dropped, and the rest are cut to it.
        // In a 10000-byte file, a 4000-byte chunk at 9000 keeps 1000.
        if (c.offset >= bytes.size()) continue;
        c.size = static_cast<uint32_t>(std::min<uint64_t>(c.size, bytes.size() - c.offset));
        total += c.size;
        chunks.push_back(c);
    }
    // The total is rounded down to whole frames, so 10002 bytes of 16-bit stereo become 10000.
    total -= total % layout.frame_bytes();
    out.facts.layout = layout;
    out.facts.bytes = total;
    out.facts.frame_period = frame_period(video);
    out.facts.kind = SOUND_SOURCE_AVI;
    out.facts.type_name = "AVI";
    // The reader takes the file over, and bytes past the rounded total are never delivered.
    out.reader = std::make_unique<AviSound>(std::move(file), std::move(chunks), total);
    return ProbeResult::opened;
}

}  // namespace fw::sound
