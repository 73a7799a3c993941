// orvoconv: the pictures of an Orvo movie to Y4M or raw 32-bit frames, and the
// choice of conversion by the output's name.
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert.h"
#include "handles.h"
#include "kvt_reader.h"
#include "kvt_strings.h"

namespace fw::orvoconv {
namespace {

using tools::OutputFile;

// Writes `width` bytes from each row and skips the rest of the pitch; stops at the first failed
// write.
bool write_plane(OutputFile& out, const uint8_t* plane, uint32_t pitch, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y) {
        if (!out.write(plane + size_t{y} * pitch, width)) return false;
    }
    return true;
}

// A pipe or device: written as Y4M, like standard output, when its name has
// no extension of ours.
bool is_stream(const std::string& name) {
    struct stat st {};
    // A missing name or a regular file gives false; only a FIFO or character device counts.
    return ::stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

}  // namespace

int convert(const Options& o) {
    const std::string& in = o.in;
    const std::string& out_name = o.out;
    const char* wav_ext = HasExtension(out_name.c_str());
    // The .wav case is settled first, so a sound output never opens the Orvo picture reader below.
    if (wav_ext && strcasecmp(wav_ext, ".wav") == 0) return convert_sound(o);
    const char* ext = HasExtension(out_name.c_str());
    const bool raw = ext && strcasecmp(ext, ".bgra") == 0;
    // .bgra wins over the stream test, so a pipe named with .bgra still gets raw frames.
    const bool y4m =
        out_name == "-" || (ext && strcasecmp(ext, ".y4m") == 0) || (!raw && is_stream(out_name));
    if (!raw && !y4m) return fail("Unknown output kind (use .y4m, .bgra or .wav).", out_name);
    // Any track other than the default 1 is refused, since pictures take no track; /t1 passes.
    if (o.track != 1) return fail("Switch /t chooses a sound track: it is for a .wav output only.");

    const tools::ReaderHandle reader(OrvoReaderOpen(in.c_str(), 0x8104000));
    OrvoReader* r = reader.get();
    if (!r) return fail(reader_failure(in), in);
    OrvoReaderFacts facts{};
    OrvoReaderGetFacts(r, &facts);
    const bool gray = (r->flags & ORVO_READER_GRAYSCALE) != 0;
    OutputFile out;
    if (const std::string refused = open_output(out, o, OutputUse::kStream); !refused.empty())
        return fail(refused);
    bool ok = true;
    if (y4m) {
        char header[160];
        // Width and height are the picture size from the facts; a zero rate divisor is written as
        // 1 so the frame rate never has a zero denominator.
        std::snprintf(header, sizeof header, "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 %s XCOLORRANGE=LIMITED\n",
                      facts.picture_width, facts.picture_height, r->rate_num, r->rate_div ? r->rate_div : 1,
                      gray ? "Cmono" : "C420jpeg");
        ok = out.write(header, std::strlen(header));
    }
    // Only the raw output needs a pixel buffer, sized by the reader's width and height rather than
    // the picture size.
    std::vector<uint32_t> pixels(raw ? size_t{r->width} * r->height : 0);
    // Chroma planes cover pairs, rounded up: a picture 5 wide has 3 chroma columns.
    const uint32_t cw = (facts.picture_width + 1) / 2, ch = (facts.picture_height + 1) / 2;
    for (uint32_t f = 1; ok && f <= r->frames; ++f) {
        // A decode failure returns without committing the output.
        if (OrvoReaderDecodeFrame(r) != 0)
            return fail(("Error decoding frame " + std::to_string(f) + ".").c_str(), in);
        if (raw) {
            OrvoReaderBlit(r, pixels.data(), static_cast<int32_t>(r->width * 4), r->height, 0, 0,
                           YUV_SURFACE_32A);
            ok = out.write(pixels.data(), pixels.size() * 4);
        } else {
            OrvoPlanes p{};
            OrvoReaderGetPlanes(r, &p);
            ok = out.write("FRAME\n", 6) &&
                 write_plane(out, p.luma, p.luma_pitch, facts.picture_width, facts.picture_height) &&
                 (gray || (write_plane(out, p.cb, p.luma_pitch / 2, cw, ch) &&
                           write_plane(out, p.cr, p.luma_pitch / 2, cw, ch)));
        }
        // Each frame is decoded, written, then stepped past, in that order.
        OrvoReaderStep(r);
    }
    if (!ok) return fail(out.error());
    // The output is committed only once every frame is out; a non-empty result is the reason it
    // failed.
    if (const std::string why = out.commit(); !why.empty()) return fail(why);
    return kExitOk;
}

}  // namespace fw::orvoconv
