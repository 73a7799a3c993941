// orvoconv "in.orv" "out.y4m" | "out.bgra" | "out.wav" [/tN]: decodes every
// frame of an Orvo movie. ".y4m" writes the 4:2:0 planes as the decoder holds
// them, cropped to the picture (monochrome for grayscale movies); ".bgra"
// writes raw 32-bit frames (blue, green, red, alpha) at the display size;
// ".wav" writes sound track N (1-based, default 1) as PCM WAVE. "-" as the
// output writes Y4M to standard output. Other outputs are written under the
// name plus ".tmp" and moved into place once complete.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "arg_line.h"
#include "handles.h"
#include "kvt_reader.h"
#include "kvt_strings.h"

namespace {

using fw::tools::AudioTrackHandle;
using fw::tools::ReaderHandle;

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
    // Writes at a file offset (for fields known only at the end).
    bool write_at(uint64_t offset, const void* data, size_t size) {
        return fd_ != STDOUT_FILENO && ::pwrite(fd_, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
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

void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 44-byte PCM WAVE header; the two sizes are patched once the data is out.
std::vector<uint8_t> wav_header(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t data_bytes) {
    std::vector<uint8_t> h;
    const uint32_t block = channels * bits / 8;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    put_le(h, 36 + data_bytes + (data_bytes & 1), 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(h, 16, 4);
    put_le(h, 1, 2);  // PCM
    put_le(h, channels, 2);
    put_le(h, rate, 4);
    put_le(h, rate * block, 4);
    put_le(h, block, 2);
    put_le(h, bits, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put_le(h, data_bytes, 4);
    return h;
}

// Decodes sound track `number` (1-based) of every frame into a WAVE file.
int convert_sound(const std::string& in, const std::string& out_name, uint32_t number) {
    const ReaderHandle reader(OrvoReaderOpen(in.c_str(), 0x8004000));
    OrvoReader* r = reader.get();
    if (!r) return fail(OrvoReaderLastError(), in);
    OrvoReaderSetVideo(r, 0);
    const AudioTrackHandle track_handle(number >= 1 ? OrvoAudioTrackOpen(r, number - 1) : nullptr);
    OrvoAudioTrack* track = track_handle.get();
    if (!track) return fail("No sound found in the Orvo file.", in);
    Output out;
    if (out_name == "-" || !out.open(out_name)) return fail("Error creating the output file.", out_name);
    const uint32_t rate = track->sample_rate, channels = track->channels, bits = track->bits;
    const std::vector<uint8_t> header = wav_header(rate, channels, bits, 0);
    bool ok = out.write(header.data(), header.size());
    // The buffer size comes from the file's track table: it is allocated
    // untouched, so only what the packets really decode takes memory.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t{track->buffer_size} + 16]);
    if (!buffer) return fail("Out of memory.", in);
    uint64_t data = 0;
    for (uint32_t f = 1; ok && f <= r->frames; ++f) {
        const uint32_t n = OrvoAudioTrackDecode(track, buffer.get());
        ok = out.write(buffer.get(), n);
        data += n;
        OrvoReaderStep(r);
    }
    if (r->read_error != 0) return fail("Error reading the input file.", in);
    // RIFF sizes are 32-bit: longer sound cannot be stored.
    ok = ok && data <= 0xFFFFFFFFull - 36 - 1;
    if (ok && (data & 1)) ok = out.write("", 1);  // chunks are padded to even sizes
    if (ok) {
        const std::vector<uint8_t> sized = wav_header(rate, channels, bits, static_cast<uint32_t>(data));
        ok = out.write_at(0, sized.data(), sized.size());
    }
    if (!ok || !out.commit()) return fail("Error writing the output file.", out_name);
    return 0;
}

int convert(const std::string& in, const std::string& out_name, uint32_t track) {
    const char* wav_ext = HasExtension(out_name.c_str());
    if (wav_ext && strcasecmp(wav_ext, ".wav") == 0) return convert_sound(in, out_name, track);
    const char* ext = HasExtension(out_name.c_str());
    const bool raw = ext && strcasecmp(ext, ".bgra") == 0;
    const bool y4m = out_name == "-" || (ext && strcasecmp(ext, ".y4m") == 0);
    if (!raw && !y4m) return fail("Unknown output kind (use .y4m, .bgra or .wav).", out_name);

    const ReaderHandle reader(OrvoReaderOpen(in.c_str(), 0x8104000));
    OrvoReader* r = reader.get();
    if (!r) return fail(OrvoReaderLastError(), in);
    OrvoReaderFacts facts{};
    OrvoReaderGetFacts(r, &facts);
    const bool gray = (r->flags & ORVO_READER_GRAYSCALE) != 0;
    Output out;
    if (!out.open(out_name)) return fail("Error creating the output file.", out_name);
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
        if (OrvoReaderDecodeFrame(r) != 0)
            return fail(("Error decoding frame " + std::to_string(f) + ".").c_str(), in);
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
    const int32_t track = line.number('T', 1);
    const std::string in = line.next_name();
    const std::string out = line.next_name();
    if (in.empty() || out.empty() || track < 1) {
        std::fprintf(stderr, "Usage: orvoconv \"in.orv\" \"out.y4m\" | \"out.bgra\" | \"out.wav\" [/tN] | -\n"
                             "  /tN  sound track to write to a .wav (1 = the first, the default)\n");
        return 2;
    }
    return convert(in, out, static_cast<uint32_t>(track));
}
