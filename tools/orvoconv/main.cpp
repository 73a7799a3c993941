// orvoconv "in.orv" "out.y4m" | "out.bgra": decodes every frame of an Orvo
// movie. ".y4m" writes the 4:2:0 planes as the decoder holds them, cropped to
// the picture (monochrome for grayscale movies); ".bgra" writes raw 32-bit
// frames (blue, green, red, alpha) at the display size. "-" as the output
// writes Y4M to standard output. Other outputs are written under the name plus
// ".tmp" and moved into place once complete.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arg_line.h"
#include "kvt_reader.h"
#include "kvt_strings.h"

namespace {

class Output {
public:
    bool open(const std::string& name) {
        name_ = name;
        if (name == "-") {
            fd_ = STDOUT_FILENO;
            return true;
        }
        temp_ = name + ".tmp";
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    bool write(const void* data, size_t size) {
        auto* p = static_cast<const uint8_t*>(data);
        while (size) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    // Makes the finished file durable and gives it its name.
    bool commit() {
        if (fd_ == STDOUT_FILENO) return true;
        const bool ok = ::fsync(fd_) == 0 && ::close(fd_) == 0 && ::rename(temp_.c_str(), name_.c_str()) == 0;
        fd_ = -1;
        if (!ok) return false;
        std::string dir = name_;
        const size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return true;
    }
    ~Output() {
        if (fd_ >= 0 && fd_ != STDOUT_FILENO) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
    }

private:
    std::string name_, temp_;
    int fd_ = -1;
};

bool write_plane(Output& out, const uint8_t* plane, uint32_t pitch, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y) {
        if (!out.write(plane + size_t{y} * pitch, width)) return false;
    }
    return true;
}

int fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), what);
    return 1;
}

int convert(const std::string& in, const std::string& out_name) {
    const char* ext = HasExtension(out_name.c_str());
    const bool raw = ext && strcasecmp(ext, ".bgra") == 0;
    const bool y4m = out_name == "-" || (ext && strcasecmp(ext, ".y4m") == 0);
    if (!raw && !y4m) return fail("Unknown output kind (use .y4m or .bgra).", out_name);

    OrvoReader* r = OrvoReaderOpen(in.c_str(), 0x8104000);
    if (!r) return fail(OrvoReaderLastError(), in);
    OrvoReaderFacts facts{};
    OrvoReaderGetFacts(r, &facts);
    const bool gray = (r->flags & ORVO_READER_GRAYSCALE) != 0;
    Output out;
    if (!out.open(out_name)) {
        OrvoReaderClose(r);
        return fail("Error creating the output file.", out_name);
    }
    bool ok = true;
    if (y4m) {
        char header[160];
        std::snprintf(header, sizeof header, "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 %s XCOLORRANGE=LIMITED\n",
                      facts.picture_width, facts.picture_height, r->rate_num, r->rate_div ? r->rate_div : 1,
                      gray ? "Cmono" : "C420jpeg");
        ok = out.write(header, std::strlen(header));
    }
    std::vector<uint32_t> pixels(raw ? size_t{r->width} * r->height : 0);
    const uint32_t cw = (facts.picture_width + 1) / 2, ch = (facts.picture_height + 1) / 2;
    for (uint32_t f = 1; ok && f <= r->frames; ++f) {
        if (OrvoReaderDecodeFrame(r) != 0) {
            OrvoReaderClose(r);
            return fail(("Error decoding frame " + std::to_string(f) + ".").c_str(), in);
        }
        if (raw) {
            OrvoReaderBlit(r, pixels.data(), static_cast<int32_t>(r->width * 4), r->height, 0, 0, YUV_SURFACE_32A);
            ok = out.write(pixels.data(), pixels.size() * 4);
        } else {
            OrvoPlanes p{};
            OrvoReaderGetPlanes(r, &p);
            ok = out.write("FRAME\n", 6) &&
                 write_plane(out, p.luma, p.luma_pitch, facts.picture_width, facts.picture_height) &&
                 (gray || (write_plane(out, p.cb, p.luma_pitch / 2, cw, ch) &&
                           write_plane(out, p.cr, p.luma_pitch / 2, cw, ch)));
        }
        OrvoReaderStep(r);
    }
    OrvoReaderClose(r);
    if (!ok || !out.commit()) return fail("Error writing the output file.", out_name);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const std::string in = line.next_name();
    const std::string out = line.next_name();
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "Usage: orvoconv \"in.orv\" \"out.y4m\" | \"out.bgra\" | -\n");
        return 2;
    }
    return convert(in, out);
}
