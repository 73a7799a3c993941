// Timing the encoder and the decoder on generated pictures.
#include "speed_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "kvt_reader.h"
#include "orvomake.h"

namespace fw::kvtsi {

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Frame `f`: gradients, a moving square and fine texture, so that the
// encoder meets flat, moving and detailed blocks.
void draw_frame(uint32_t f, std::vector<uint32_t>& px) {
    // The 64 x 64 square moves 7 pixels right and 5 down per frame, wrapping so that it stays
    // inside the picture: at frame 40 it starts at (280 % 256, 200 % 176) = (24, 24).
    const uint32_t sx = (f * 7) % (kWidth - 64), sy = (f * 5) % (kHeight - 64);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Red rises left to right and green top to bottom; blue alternates between 200 and 40
            // in 8-pixel checker cells taken from bit 3 of x ^ y.
            uint32_t r = x * 255 / kWidth, g = y * 255 / kHeight, b = ((x ^ y) & 8) ? 200 : 40;
            // Inside the square the blue depends on f, so its pixels change every frame.
            if (x >= sx && x < sx + 64 && y >= sy && y < sy + 64) r = 255 - r, g = 128, b = (x * y + f) & 255;
            // Packed as opaque 0xAARRGGBB.
            px[size_t{y} * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

// A temporary folder, removed with what is in it.
class TempFolder {
public:
    explicit TempFolder(const std::string& base) {
        std::string pattern = base + "/kvtsi-XXXXXX";
        // mkdtemp fills in the XXXXXX; on failure path_ stays empty, ok() is false and errno is
        // left for the caller's message.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        if (path_.empty()) return;
        ::unlink(file().c_str());
        ::unlink((file() + ".tmp").c_str());
        ::rmdir(path_.c_str());
    }
    // Not copyable, so the folder is removed only once.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file() const { return path_ + "/speed.orv"; }

private:
    std::string path_;
};

}  // namespace

std::string run_speed_test(const std::string& temp_dir, uint32_t frames, SpeedResult& result) {
    TempFolder folder(temp_dir);
    if (!folder.ok())
        return "Cannot make a temporary folder in " + temp_dir + ": " + std::strerror(errno) + '.';
    const std::string name = folder.file();
    // All pictures are drawn before the clock starts, so drawing is not timed; each takes 320 *
    // 240 * 4 = 307,200 bytes.
    std::vector<std::vector<uint32_t>> pictures(frames, std::vector<uint32_t>(size_t{kWidth} * kHeight));
    for (uint32_t f = 0; f < frames; ++f) draw_frame(f, pictures[f]);

    const Clock::time_point encode_start = Clock::now();
    OrvoMakeSession* s =
        OrvoMake(name.c_str(), kWidth * 4, kWidth, kHeight, frames, 0, 0, 25, 1, 0, nullptr, 4, nullptr);
    if (!s) return "The encoder could not start on " + name + '.';
    // Per-frame target and maximum handed to the encoder: 19,200 and 57,600 for 320 x 240.
    const uint32_t target = kWidth * kHeight / 4;
    for (uint32_t f = 0; f < frames; ++f) OrvoMakePutVideo(s, target, target * 3, 0, pictures[f].data());
    if (OrvoMakeClose(s, 0) == 0) return "The encoder failed to finish " + name + '.';
    const double encode_s = seconds_since(encode_start);

    struct stat st {};
    // The size is taken after the session is closed, and is 0 if stat fails.
    result.bytes = ::stat(name.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    const Clock::time_point decode_start = Clock::now();
    OrvoReader* reader = OrvoReaderOpen(name.c_str(), ORVO_READER_SYNC);
    if (!reader) return std::string("The decoder could not open the test movie: ") + OrvoReaderLastError();
    std::vector<uint32_t> out(size_t{reader->width} * reader->height);
    uint32_t decoded = 0;
    // Each frame is also blitted into out, so the decode rate includes the conversion to pixels;
    // only decodes returning 0 are counted.
    for (uint32_t f = 0; f < reader->frames; ++f) {
        if (OrvoReaderDecodeFrame(reader) == 0) ++decoded;
        OrvoReaderBlit(reader, out.data(), static_cast<int32_t>(reader->width * 4), reader->height, 0, 0, 0);
        OrvoReaderStep(reader);
    }
    OrvoReaderClose(reader);
    const double decode_s = seconds_since(decode_start);
    if (decoded != frames)
        return "The decoder read " + std::to_string(decoded) + " of " + std::to_string(frames) +
               " test frames.";

    result.frames = frames;
    // A zero duration gives 0 frames per second instead of a division by zero.
    result.encode_fps = encode_s > 0 ? frames / encode_s : 0;
    result.decode_fps = decode_s > 0 ? frames / decode_s : 0;
    return {};
}

}  // namespace fw::kvtsi
