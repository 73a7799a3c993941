// Zembra sound chunks through the audio compressor, written to a scratch file
// and read back one chunk per frame.
#include "zembra_sound.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "kvt_audio_compressor.h"
#include "kvt_zembra.h"

namespace fw::tools {
namespace {

// A file in the temporary folder, removed when done.
class ScratchFile {
public:
    // mkstemp creates the file and fills in the Xs; on failure the path is cleared, which callers
    // test. The descriptor is closed because the file is opened again by name.
    ScratchFile() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/zembra-sound-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) {
            path_.clear();
        } else {
            ::close(fd);
        }
    }
    ~ScratchFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Lets unique_ptr call CSFileClose on every return path.
struct CompressorClose {
    void operator()(SoundCompressor* c) const noexcept { CSFileClose(c); }
};

// The level the audio compressor takes: 0..99 delta, 100..199 the transform
// codec's DCT variant.
uint32_t compressor_level(int64_t level) {
    // Only one 100 is taken off, then the modulo folds the rest: 250 gives 150, 350 gives 250 and
    // then 150, 199 stays 199.
    if (level > 199) level -= 100;
    return static_cast<uint32_t>(level >= 100 ? 100 + level % 100 : level);
}

}  // namespace

std::string compress_zembra_sound(const ZembraSoundRequest& r, ZembraSound& out) {
    if (r.rate_num == 0 || r.rate_den == 0 || r.frames == 0)
        return "The movie has no frames or no frame rate.";
    const uint32_t level = compressor_level(r.level);
    // 250 frames at 25/1 give 10000 ms; 300 frames at 30000/1001 give 10010 ms.
    const uint64_t length_ms = uint64_t{r.frames} * 1000 * r.rate_den / r.rate_num;
    std::unique_ptr<SoundCompressor, CompressorClose> c(CSFileOpen(
        r.name.c_str(), level, r.loop ? 1 : 0, 0, r.silence_ms, static_cast<uint32_t>(length_ms), r.rate,
        r.bits, r.channels, r.start_ms, r.end_ms, r.input_track, r.raw_format, r.skip, r.callback));
    if (!c) return r.name + ": the sound can't be opened for compression.";
    const SoundSource& src = *c->source;
    // The transform codec is used only for 16-bit output at 16000 Hz or more from an input that is
    // not raw PCM; otherwise a transform level falls back to delta coding.
    const bool transform =
        level >= 100 && src.output_bits == 16 && src.output_rate >= 16000 && r.raw_format == 0;
    out.delta_instead = level >= 100 && !transform;
    // The rate must fit the rate bits of the track word.
    if (src.output_rate == 0 || src.output_rate > ZEMB_TRACK_RATE_MASK)
        return r.name + ": unusable sound rate.";
    ScratchFile scratch;
    KVTFile* file = scratch.path().empty() ? nullptr : KVTFileCreate(65536, scratch.path().c_str());
    if (!file) return "Can't create a temporary file for the sound.";
    CSFileSetOutput(c.get(), file);
    std::vector<uint32_t> sizes(r.frames, 0), decoded(r.frames, 0);
    const uint64_t frame_bytes = src.output_frame_bytes;
    for (uint32_t k = 0; k < r.frames; ++k) {
        // Bounds are computed from the start of the sound so rounding never drifts: 44100 Hz at
        // 30000/1001 gives bounds 0, 1471, 2942, 4414, that is 1471, 1471 and 1472 sample frames.
        const uint64_t from = uint64_t{k} * src.output_rate * r.rate_den / r.rate_num;
        const uint64_t to = uint64_t{k + 1} * src.output_rate * r.rate_den / r.rate_num;
        CSFilePut(c.get(), static_cast<uint32_t>((to - from) * frame_bytes));
        sizes[k] = c->chunk_size;
        decoded[k] = c->chunk_decoded;
    }
    // Taken before the scratch file is closed, which must happen before it is read back.
    const bool failed = src.read_failed != 0;
    if (KVTFileClose(file) != 1) return "Can't write the temporary sound file.";
    if (failed) return r.name + ": the sound can't be read.";
    const bool uncompressed = r.raw_format != 0;
    std::ifstream in(scratch.path(), std::ios::binary);
    out.chunks.assign(r.frames, {});
    out.bytes = 0;
    for (uint32_t k = 0; k < r.frames; ++k) {
        // A size under 8 leaves the chunk empty, so that frame gets no chunk.
        if (sizes[k] < 8) continue;
        out.chunks[k].resize(sizes[k]);
        in.read(reinterpret_cast<char*>(out.chunks[k].data()), sizes[k]);
        // A 1476-byte uncompressed chunk holding 1470 decoded bytes is cut to 1474, and its length
        // word is rewritten as 1474.
        if (uncompressed && decoded[k] + 4 < sizes[k]) {
            // Readers hand out every byte of an uncompressed chunk: no padding.
            out.chunks[k].resize(decoded[k] + 4);
            const uint32_t length = decoded[k] + 4;
            for (int i = 0; i < 4; ++i) out.chunks[k][i] = static_cast<uint8_t>(length >> (8 * i));
        }
        out.bytes += out.chunks[k].size();
    }
    // The stream is checked once, after every chunk is read.
    if (!in) return "Can't read the temporary sound file back.";
    const uint32_t bits = transform ? 16 : src.output_bits;
    // The rate fills the low bits; the flags are ORed above it.
    out.track_word = src.output_rate | (src.output_channels == 2 ? ZEMB_TRACK_STEREO : 0) |
                     (bits == 16 ? ZEMB_TRACK_16BIT : 0) | ZEMB_TRACK_HAS_DATA |
                     (uncompressed ? 0 : ZEMB_TRACK_COMPRESSED) | (transform ? ZEMB_TRACK_DCT : 0);
    return {};
}

}  // namespace fw::tools
