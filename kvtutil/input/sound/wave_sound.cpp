// WAVE files and headerless PCM files. The chunk walk trusts nothing in the
// file: every size is checked against the file's real length, a data chunk
// that claims more than the file holds is cut to what is there, and no size
// read from the file decides an allocation.
#include <algorithm>

#include "kvt_file.h"
#include "sound_reader.h"

namespace fw::sound {
namespace {

constexpr int32_t kBufferBytes = 16384;

struct FileCloser {
    void operator()(KVTFile* f) const { KVTFileClose(f); }
};
using FilePtr = std::unique_ptr<KVTFile, FileCloser>;

// PCM bytes at [begin, begin + size) of a file.
class FileSpanReader final : public SoundReader {
public:
    // Positions the file at the span's start, so the first read needs no rewind.
    FileSpanReader(FilePtr file, uint64_t begin, uint64_t size, uint32_t frame_bytes)
        : file_(std::move(file)), begin_(begin), size_(size), frame_bytes_(frame_bytes) {
        rewind();
    }
    uint32_t read(std::span<uint8_t> dest) override {
        const uint64_t left = size_ - pos_;
        uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(dest.size(), left));
        // Only whole frames are asked for: with 4-byte frames, a 10-byte span and 100 bytes left,
        // 8 bytes are read.
        want -= want % frame_bytes_;
        if (want == 0) return 0;
        const uint32_t got = KVTFileGet(file_.get(), dest.data(), want);
        pos_ += got;
        // A short read ends the span where the data stopped, so later reads return 0 and skip
        // cannot move past it.
        if (got < want) {
            failure_ = "The sound data cannot be read (the file ends early or a read failed).";
            size_ = pos_;
        }
        return got - got % frame_bytes_;
    }
    bool rewind() override { return seek_to(0); }
    // Seeks instead of reading as the base does; the target is clamped to the span's end.
    bool skip(uint64_t bytes) override { return seek_to(std::min(size_, pos_ + bytes)); }

private:
    bool seek_to(uint64_t pos) {
        pos_ = pos;
        KVTFileSetPos(file_.get(), begin_ + pos);
        return KVTFileGetPos(file_.get()) == begin_ + pos;
    }
    FilePtr file_;
    uint64_t begin_, size_, pos_ = 0;
    uint32_t frame_bytes_;
};

// The top byte is widened first, so shifting it by 24 cannot reach an int's sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// False when the seek misses pos (as past the end) or fewer than n bytes arrive.
bool read_at(KVTFile* f, uint64_t pos, uint8_t* dest, uint32_t n) {
    KVTFileSetPos(f, pos);
    return KVTFileGetPos(f) == pos && KVTFileGet(f, dest, n) == n;
}

// Finds the chunk `id` from `pos` on, before `end`; its data start and size
// (cut to the file) are returned through the references.
bool find_chunk(KVTFile* f, uint64_t pos, uint64_t end, const char* id, uint64_t& data, uint64_t& size) {
    uint8_t header[8];
    // Chunks are an 8-byte header (id, little-endian length) and data padded to an even length;
    // the walk stops when no header fits before end.
    while (pos + 8 <= end && read_at(f, pos, header, 8)) {
        const uint64_t length = le32(header + 4);
        if (std::equal(header, header + 4, id)) {
            data = pos + 8;
            // A claimed length is cut to the bytes present: a data chunk at 44 claiming 1000000 in
            // a 5000-byte file gets 4956.
            size = std::min(length, end - data);
            return true;
        }
        // Odd lengths skip a pad byte: a chunk at 12 with length 17 is followed by one at 38.
        pos += 8 + length + (length & 1);
    }
    return false;
}

std::string refusal(const std::string& name, const std::string& why) {
    return "Error opening the audio input file.\n\n" + name + ": " + why;
}

}  // namespace

bool valid_layout(const PcmLayout& l) {
    return l.rate >= 1 && l.rate <= kMaxRate && (l.bits == 8 || l.bits == 16) &&
           (l.channels == 1 || l.channels == 2);
}

// Reads and drops at most 4096 bytes a round, a multiple of every 1, 2 or 4-byte frame, so each
// round asks for whole frames; false if the input ends first.
bool SoundReader::skip(uint64_t bytes) {
    uint8_t scratch[4096];
    while (bytes > 0) {
        const auto want =
            static_cast<uint32_t>(std::min<uint64_t>(bytes, sizeof scratch - sizeof scratch % 4));
        const uint32_t got = read(std::span<uint8_t>(scratch, want));
        if (got == 0) return false;
        bytes -= std::min<uint64_t>(got, bytes);
    }
    return true;
}

ProbeResult probe_wave(const SoundRequest& request, SoundProbeOutcome& out) {
    FilePtr file(KVTFileOpen(kBufferBytes, request.name.c_str(), KVTFILE_READ));
    // A file that opens but is not RIFF/WAVE is not_mine; past this point every problem is a
    // refusal.
    if (!file) return ProbeResult::not_mine;
    KVTFile* f = file.get();
    const uint64_t file_size = KVTFileSize(f);
    uint8_t riff[12];
    if (!read_at(f, 0, riff, 12) || !std::equal(riff, riff + 4, "RIFF") ||
        !std::equal(riff + 8, riff + 12, "WAVE"))
        return ProbeResult::not_mine;
    uint64_t fmt_pos = 0, fmt_size = 0, data_pos = 0, data_size = 0;
    uint8_t fmt[16];
    if (!find_chunk(f, 12, file_size, "fmt ", fmt_pos, fmt_size) || fmt_size < 16 ||
        !read_at(f, fmt_pos, fmt, 16))
        return out.refusal = refusal(request.name, "The WAVE file has no complete format chunk."),
               ProbeResult::refused;
    // Format chunk fields: format tag at 0, channels at 2, rate at 4, bits per sample at 14; tag 1
    // is plain PCM.
    const PcmLayout layout{le32(fmt + 4), le16(fmt + 14), le16(fmt + 2)};
    if (le16(fmt) != 1 || !valid_layout(layout)) {
        out.refusal = refusal(request.name,
                              "The WAVE file holds format " + std::to_string(le16(fmt)) + ", " +
                                  std::to_string(layout.bits) + " bits, " + std::to_string(layout.channels) +
                                  " channels at " + std::to_string(layout.rate) +
                                  " Hz; only PCM of 8 or 16 bits, mono or stereo, 1 to 1000000 Hz "
                                  "is read.");
        return ProbeResult::refused;
    }
    if (!find_chunk(f, fmt_pos + fmt_size + (fmt_size & 1), file_size, "data", data_pos, data_size))
        return out.refusal = refusal(request.name, "The WAVE file has no data chunk."), ProbeResult::refused;
    // A partial last frame is dropped: 4957 bytes of 16-bit stereo keep 4956.
    data_size -= data_size % layout.frame_bytes();
    out.facts = {layout, data_size, 0, SOUND_SOURCE_WAVE, "Wave"};
    out.reader = std::make_unique<FileSpanReader>(std::move(file), data_pos, data_size, layout.frame_bytes());
    return ProbeResult::opened;
}

ProbeResult open_raw(const std::string& name, const PcmLayout& layout, uint64_t skip,
                     SoundProbeOutcome& out) {
    // Only a file that cannot be opened is not_mine; the layout is checked after, so a bad rate is
    // reported as such.
    FilePtr file(KVTFileOpen(kBufferBytes, name.c_str(), KVTFILE_READ));
    if (!file) return ProbeResult::not_mine;
    const uint64_t size = KVTFileSize(file.get());
    if (!valid_layout(layout)) {
        out.refusal = refusal(name, "The raw sound rate must be 1 to 1000000 Hz.");
        return ProbeResult::refused;
    }
    // The skip leaves at least one byte of a non-empty file: skipping 5000 of a 100-byte file
    // keeps 1 byte, which 16-bit layouts then cut to 0.
    skip = size == 0 ? 0 : std::min(skip, size - 1);
    uint64_t bytes = size - skip;
    bytes -= bytes % layout.frame_bytes();
    out.facts = {layout, bytes, 0, SOUND_SOURCE_WAVE, "Wave"};
    out.reader = std::make_unique<FileSpanReader>(std::move(file), skip, bytes, layout.frame_bytes());
    return ProbeResult::opened;
}

}  // namespace fw::sound
