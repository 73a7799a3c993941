// AVI movies through our own RIFF reader: the first video stream's frames
// decoded by its kind, 8-bit frames with the stream's colour table; the sound
// streams are only noted (has sound, and the sound bytes a frame carries).
#include <cstring>
#include <vector>

#include "avi/avi_file.h"
#include "avi/video_frames.h"
#include "probes.h"

namespace fw::input {

namespace {

using namespace fw::avi;

constexpr uint32_t kBufferBytes = 65536;
constexpr uint32_t kPcm = 1;
constexpr const char* kCrashWarning =
    "Windows crashed while reading this AVI file (possibly corrupted)!!\n\nThe Framewright will attempt to "
    "work "
    "around the crash.";
std::atomic<bool> g_warn_avi{true};

class AviInput final : public InputReader {
public:
    AviInput(FilePtr file, Stream video, std::unique_ptr<VideoDecoder> decoder, const VideoFormat& format,
             uint32_t sound_bytes_per_frame)
        : file_(std::move(file)),
          bytes_(file_.get()),
          video_(std::move(video)),
          decoder_(std::move(decoder)),
          format_(format),
          sound_per_frame_(sound_bytes_per_frame) {}

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool) override {
        const uint32_t n = fs.state->first_frame + fs.frames_read;
        if (!decode_up_to(n)) {
            frame.reuse_output = true;
            fs.frame_data_size = static_cast<uint32_t>(fs.total_frames ? fs.file_size / fs.total_frames : 0);
            warn_once(fs, g_warn_avi, kCrashWarning);
            send(fs, kCrashNotice, MESSAGE_PROGRESS);
            return ReadResult::same_palette;
        }
        const DecodedPicture p = decoder_->picture();
        frame.reuse_output = false;
        frame.depth = p.depth;
        frame.pitch = p.pitch;
        frame.pixels = p.top_row + int64_t{fs.crop_y} * p.pitch + size_t{fs.crop_x} * (p.depth / 8);
        fs.frame_data_size = video_.index[n].size + sound_per_frame_;
        if (p.depth != 8) return ReadResult::same_palette;
        auto& palette = fs.state->source_palette;
        const bool changed = std::memcmp(palette.data(), format_.palette.data(), 768) != 0;
        palette = format_.palette;
        return changed ? ReadResult::new_palette : ReadResult::same_palette;
    }

    void rewind(FrameSource&) override { decoded_ = -1; }

private:
    // Frames that depend on earlier ones are decoded from the key frame before
    // the one wanted, unless the wanted one follows the last decoded.
    bool decode_up_to(uint32_t n) {
        if (n >= video_.index.size()) return false;
        if (decoder_->delays_pictures()) return show(n);
        int64_t from = n;
        if (decoder_->needs_key_frames() && decoded_ != int64_t{n} - 1) {
            while (from > 0 && !video_.index[static_cast<size_t>(from)].key) --from;
        }
        bool ok = true;
        for (int64_t i = from; i <= n; ++i) ok = decode(static_cast<size_t>(i));
        decoded_ = ok ? n : -1;
        return ok;
    }

    bool read_chunk(size_t i) {
        const IndexEntry& e = video_.index[i];
        if (e.size > decoder_->max_chunk()) return false;
        chunk_.resize(e.size);
        return e.size == 0 || bytes_.read(e.offset, chunk_.data(), e.size);
    }

    bool decode(size_t i) { return read_chunk(i) && decoder_->decode(chunk_, video_.index[i].key); }

    // Display frame n of a decoder that reorders: chunks are fed in file
    // order from the key frame at or before n (a key frame's pictures start a
    // closed group, so its display number is its place in the file) until the
    // n-th picture has come out.
    bool show(uint32_t n) {
        if (decoded_ == int64_t{n}) return true;
        if (decoded_ < 0 || int64_t{n} < decoded_) {
            size_t key = decoder_->open_groups() ? 0 : n;
            while (key > 0 && !video_.index[key].key) --key;
            if (!decoder_->restart()) return false;
            fed_ = key;
            decoded_ = static_cast<int64_t>(key) - 1;
        }
        while (decoded_ < int64_t{n}) {
            int got = 0;
            if (fed_ < video_.index.size()) {
                got = read_chunk(fed_) ? decoder_->feed(chunk_) : -1;
                ++fed_;
            } else if ((got = decoder_->drain()) == 0) {
                got = -1;
            }
            if (got < 0) {
                decoded_ = -1;
                return false;
            }
            decoded_ += got;
        }
        return true;
    }

    FilePtr file_;
    FileBytes bytes_;
    Stream video_;
    std::unique_ptr<VideoDecoder> decoder_;
    VideoFormat format_;
    uint32_t sound_per_frame_;
    std::vector<uint8_t> chunk_;
    int64_t decoded_ = -1;  // the frame the decoder's picture shows
    size_t fed_ = 0;        // the next chunk a reordering decoder takes
};

// Frames per second from the stream header, else from the main header.
void set_rate(FrameSource& fs, const AviFile& avi, const Stream& s) {
    if (s.rate && s.scale) {
        fs.source_num = s.rate, fs.source_den = s.scale;
    } else if (avi.micro_seconds_per_frame) {
        fs.source_num = 1000000, fs.source_den = avi.micro_seconds_per_frame;
    } else {
        fs.source_num = 15, fs.source_den = 1;
    }
}

// Sound bytes per video frame, for the frame data size: only for PCM streams
// whose format is the plain 16-byte record.
uint32_t sound_bytes_per_frame(const Stream& a, uint32_t frames) {
    if (a.format.size() != 16 || frames == 0) return 0;
    const uint8_t* f = a.format.data();
    if ((f[0] | f[1] << 8) != kPcm) return 0;
    const uint64_t channels = f[2] | f[3] << 8, bits = f[14] | f[15] << 8;
    return static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{a.length} * channels * bits / 8 / frames, UINT32_MAX));
}

}  // namespace

bool probe_avi(Probe& p) {
    FilePtr file(KVTFileOpen(kBufferBytes, p.candidate.c_str(), KVTFILE_READ));
    if (!file) return false;
    KVTAVIInit();
    FileBytes bytes(file.get());
    AviFile avi;
    if (!parse_avi(bytes, avi)) return false;
    const Stream* video = nullptr;
    const Stream* sound = nullptr;
    for (const Stream& s : avi.streams) {
        if (s.type == fourcc("vids") && !video) video = &s;
        if (s.type == fourcc("auds") && !sound) sound = &s;
    }
    VideoFormat format;
    if (!video || video->index.empty() || !parse_video_format(video->format, format)) return false;
    auto decoder = make_video_decoder(format);
    if (!decoder) return false;
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_AVI;
    set_type_name(fs, "AVI");
    set_rate(fs, avi, *video);
    // Frames the index holds: a length beyond them would name frames that are
    // nowhere in the file.
    fs.frame_count = static_cast<uint32_t>(std::min<size_t>(video->index.size(), UINT32_MAX));
    fs.source_width = format.width;
    fs.source_height = format.height;
    fs.depth = decoded_depth(format);
    fs.has_sound = sound ? 1 : 0;
    const uint32_t sound_per_frame = sound ? sound_bytes_per_frame(*sound, fs.frame_count) : 0;
    Stream v = *video;
    p.state.reader = std::make_unique<AviInput>(std::move(file), std::move(v), std::move(decoder), format,
                                                sound_per_frame);
    return true;
}

}  // namespace fw::input

void KVTAVIInit(void) FW_NOEXCEPT {
    // Our AVI reader keeps no process-wide state: there is nothing to set up.
}
