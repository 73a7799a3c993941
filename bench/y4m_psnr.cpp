// y4m_psnr reference.y4m test.y4m|test.yuv: the peak signal-to-noise ratio of
// a decoded clip against its source, per plane and overall, from the summed
// squared error of all frames compared (not an average of per-frame values).
// A test file without a Y4M header is read as raw frames in the reference's
// layout (I420 for 4:2:0), the way some decoders dump their output. Chroma is
// compared when both clips carry it in the same layout; otherwise luma only.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvtutil/input/y4m/y4m.h"

namespace {

using fw::tools::y4m::Chroma;
using fw::tools::y4m::Header;
using fw::tools::y4m::Reader;

// Raw planar frames of a known layout.
class RawFrames {
public:
    bool open(const std::string& name) {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0;
    }
    ~RawFrames() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool read(std::vector<uint8_t>& frame) {
        size_t done = 0;
        while (done < frame.size()) {
            const ssize_t n = ::read(fd_, frame.data() + done, frame.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
};

bool starts_with_y4m(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    char magic[9] = {};
    const bool y4m = std::fread(magic, 1, 9, f) == 9 && std::memcmp(magic, "YUV4MPEG2", 9) == 0;
    std::fclose(f);
    return y4m;
}

double psnr(double squared, uint64_t samples) {
    if (samples == 0) return 0.0;
    if (squared == 0.0) return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(samples) / squared);
}

uint64_t squared_error(const uint8_t* a, const uint8_t* b, uint64_t n) {
    uint64_t sum = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const int d = int{a[i]} - int{b[i]};
        sum += static_cast<uint64_t>(d * d);
    }
    return sum;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "y4m_psnr: %s\n", text.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: y4m_psnr reference.y4m test.y4m|test.yuv\n");
        return 1;
    }
    Reader ref;
    std::string error;
    if (!ref.open(argv[1], error)) return fail(std::string(argv[1]) + ": " + error);
    const Header& rh = ref.header();
    const bool test_is_y4m = starts_with_y4m(argv[2]);
    Reader test;
    RawFrames raw;
    Header th = rh;
    if (test_is_y4m) {
        if (!test.open(argv[2], error)) return fail(std::string(argv[2]) + ": " + error);
        th = test.header();
    } else if (!raw.open(argv[2])) {
        return fail(std::string(argv[2]) + ": can't open it.");
    }
    if (th.width != rh.width || th.height != rh.height) {
        return fail("the clips differ in size (" + std::to_string(rh.width) + " x " +
                    std::to_string(rh.height) + " and " + std::to_string(th.width) + " x " +
                    std::to_string(th.height) + ").");
    }
    const bool chroma = rh.chroma == th.chroma && rh.chroma != Chroma::mono;
    std::vector<uint8_t> a(rh.frame_bytes()), b(th.frame_bytes());
    uint64_t frames = 0;
    double sq[3] = {};
    for (;;) {
        if (ref.read_frame(a) != Reader::Result::frame) break;
        if (test_is_y4m ? test.read_frame(b) != Reader::Result::frame : !raw.read(b)) break;
        ++frames;
        sq[0] += static_cast<double>(squared_error(a.data(), b.data(), rh.luma_bytes()));
        if (chroma) {
            for (uint64_t p = 0; p < 2; ++p) {
                const uint64_t at = rh.luma_bytes() + p * rh.chroma_bytes();
                sq[1 + p] +=
                    static_cast<double>(squared_error(a.data() + at, b.data() + at, rh.chroma_bytes()));
            }
        }
    }
    if (frames == 0) return fail("no frame to compare.");
    const uint64_t luma = frames * rh.luma_bytes(), plane = chroma ? frames * rh.chroma_bytes() : 0;
    std::printf("%llu frames: PSNR Y %.2f dB", static_cast<unsigned long long>(frames), psnr(sq[0], luma));
    if (chroma) {
        std::printf(", Cb %.2f dB, Cr %.2f dB, overall %.2f dB", psnr(sq[1], plane), psnr(sq[2], plane),
                    psnr(sq[0] + sq[1] + sq[2], luma + 2 * plane));
    }
    std::printf("\n");
    return 0;
}
