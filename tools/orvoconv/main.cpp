// orvoconv "in.orv" "out.y4m" | "out.bgra" | "out.wav" [/tN]: decodes every
// frame of an Orvo movie. ".y4m" writes the 4:2:0 planes as the decoder holds
// them, cropped to the picture (monochrome for grayscale movies); ".bgra"
// writes raw 32-bit frames (blue, green, red, alpha) at the display size;
// ".wav" writes sound track N (1-based, default 1) as PCM WAVE. "-" as the
// output writes Y4M to standard output. Files are written under the name plus
// ".tmp" and moved into place once complete; a device or FIFO is written
// directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arg_line.h"
#include "kvt_status.h"
#include "open_reason.h"
#include "output_file.h"
#include "switch_values.h"
#include "kvt_reader.h"
#include "kvt_strings.h"

namespace {

using fw::tools::OutputFile;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] = "Usage: orvoconv \"in.orv\" \"out.y4m\" | \"out.bgra\" | \"out.wav\" | - [switches]   (orvoconv --help for more)\n";

const char kHelp[] = R"(Usage: orvoconv "in.orv" "out.y4m" | "out.bgra" | "out.wav" | - [switches]

Decodes an Orvo movie. The output's extension chooses what is written:
  .y4m   the pictures as YUV4MPEG2 (4:2:0, or monochrome for a grayscale movie)
  .bgra  the pictures as raw 32-bit pixels (blue, green, red, alpha) at the
         display size
  .wav   a sound track as PCM WAVE
  -      YUV4MPEG2 to standard output (also any pipe or device named
         without one of these extensions)

Switches:
  /tN    the sound track written to a .wav, counted from 1 as kvtinfo lists
         them (1 to 4294967295; default 1)
  /o     overwrite an existing output without asking
  /#N    started by the front end N

A file output is written as "name.tmp" and moved into place when complete;
a device or FIFO output is written directly.

Exit codes: 0 done, 1 failure, 2 bad arguments.
)";

struct Options {
    std::string in, out;
    uint32_t track = 1;
    bool overwrite = false;
};

bool write_plane(OutputFile& out, const uint8_t* plane, uint32_t pitch, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y) {
        if (!out.write(plane + size_t{y} * pitch, width)) return false;
    }
    return true;
}

int fail(const std::string& what, const std::string& name) {
    StatusMessage((name + ": " + what).c_str(), 1);
    return kExitFailure;
}

int fail(const std::string& what) {
    StatusMessage(what.c_str(), 1);
    return kExitFailure;
}

// The reader's reason for refusing the input, or the system's when the file
// cannot be opened at all.
std::string reader_failure(const std::string& in) {
    const std::string reason = fw::tools::open_failure_reason(in);
    return reason.empty() ? std::string(OrvoReaderLastError()) : "Can't open the file: " + reason + ".";
}

// A pipe or device: written as Y4M, like standard output, when its name has
// no extension of ours.
bool is_stream(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

// The input must be neither the output nor sit at its temporary name.
std::string open_output(OutputFile& out, const Options& o, fw::OutputUse use) {
    const std::string inputs[] = {o.in};
    return out.open(o.out, use, {inputs, {}});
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

// A WAVE file written into a pipe or device can't be given its sizes at the
// end; it carries the largest ones, which readers of streams take as "up to
// the end of the data".
constexpr uint32_t kStreamedDataBytes = 0xFFFFFFFFu - 36 - 1;

// Why track `number` (1-based) can't be had: missing, or of an unknown kind.
std::string no_track_text(OrvoReader* r, uint32_t number) {
    const uint32_t tracks = OrvoReaderTrackCount(r);
    if (number > tracks) {
        return "The movie has no sound track " + std::to_string(number) +
               (tracks == 0 ? " (it has none)." : " (it has " + std::to_string(tracks) + ").");
    }
    return "Sound track " + std::to_string(number) + " can't be decoded: its header names no known sound codec.";
}

// Decodes sound track `number` (1-based) of every frame into a WAVE file.
int convert_sound(const Options& o) {
    const std::string& in = o.in;
    const std::string& out_name = o.out;
    const uint32_t number = o.track;
    OrvoReader* r = OrvoReaderOpen(in.c_str(), 0x8004000);
    if (!r) return fail(reader_failure(in), in);
    OrvoReaderSetVideo(r, 0);
    OrvoAudioTrack* track = number >= 1 ? OrvoAudioTrackOpen(r, number - 1) : nullptr;
    if (!track || track->buffer_size == 0 || track->sample_rate == 0) {
        const std::string why = track ? "Sound track " + std::to_string(number) +
                                            " is damaged: its header gives no packet size or sample rate."
                                      : no_track_text(r, number);
        if (track) OrvoAudioTrackClose(track);
        OrvoReaderClose(r);
        return fail(why, in);
    }
    OutputFile out;
    const std::string refused = open_output(out, o, fw::OutputUse::kStream);
    if (!refused.empty()) {
        OrvoAudioTrackClose(track);
        OrvoReaderClose(r);
        return fail(refused);
    }
    const uint32_t rate = track->sample_rate, channels = track->channels, bits = track->bits;
    const std::vector<uint8_t> header = wav_header(rate, channels, bits, out.seekable() ? 0 : kStreamedDataBytes);
    bool ok = out.write(header.data(), header.size());
    // The buffer size comes from the file's track table: it is allocated
    // untouched, so only what the packets really decode takes memory.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t{track->buffer_size} + 16]);
    if (!buffer) {
        OrvoAudioTrackClose(track);
        OrvoReaderClose(r);
        return fail("Out of memory.", in);
    }
    uint64_t data = 0;
    for (uint32_t f = 1; ok && f <= r->frames; ++f) {
        const uint32_t n = OrvoAudioTrackDecode(track, buffer.get());
        ok = out.write(buffer.get(), n);
        data += n;
        OrvoReaderStep(r);
    }
    const bool read_error = r->read_error != 0;
    OrvoAudioTrackClose(track);
    OrvoReaderClose(r);
    if (!ok) return fail(out.error());
    if (read_error) return fail("Error reading the input file; " + out_name + " was not written.", in);
    // RIFF sizes are 32-bit: longer sound cannot be stored.
    if (data > 0xFFFFFFFFull - 36 - 1) return fail("The sound is too long for a WAVE file (over 4 GiB).", in);
    if (data & 1) ok = out.write("", 1);  // chunks are padded to even sizes
    if (ok && out.seekable()) {
        const std::vector<uint8_t> sized = wav_header(rate, channels, bits, static_cast<uint32_t>(data));
        ok = out.write_at(0, sized.data(), sized.size());
    }
    if (!ok) return fail(out.error());
    if (const std::string why = out.commit(); !why.empty()) return fail(why);
    return kExitOk;
}

int convert(const Options& o) {
    const std::string& in = o.in;
    const std::string& out_name = o.out;
    const char* wav_ext = HasExtension(out_name.c_str());
    if (wav_ext && strcasecmp(wav_ext, ".wav") == 0) return convert_sound(o);
    const char* ext = HasExtension(out_name.c_str());
    const bool raw = ext && strcasecmp(ext, ".bgra") == 0;
    const bool y4m = out_name == "-" || (ext && strcasecmp(ext, ".y4m") == 0) || (!raw && is_stream(out_name));
    if (!raw && !y4m) return fail("Unknown output kind (use .y4m, .bgra or .wav).", out_name);
    if (o.track != 1) return fail("Switch /t chooses a sound track: it is for a .wav output only.");

    OrvoReader* r = OrvoReaderOpen(in.c_str(), 0x8104000);
    if (!r) return fail(reader_failure(in), in);
    OrvoReaderFacts facts{};
    OrvoReaderGetFacts(r, &facts);
    const bool gray = (r->flags & ORVO_READER_GRAYSCALE) != 0;
    OutputFile out;
    if (const std::string refused = open_output(out, o, fw::OutputUse::kStream); !refused.empty()) {
        OrvoReaderClose(r);
        return fail(refused);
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
    if (!ok) return fail(out.error());
    if (const std::string why = out.commit(); !why.empty()) return fail(why);
    return kExitOk;
}


int usage_error(const std::string& text) {
    StatusMessage(text.c_str(), 1);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Reads the switches, then exactly two names. Returns 0 or the exit status of
// a usage error.
int read_options(fw::tools::ArgLine& line, Options& o) {
    std::string error;
    std::optional<int64_t> track;
    if (!fw::tools::read_flag(line, 'O', o.overwrite, error) ||
        !fw::tools::read_number(line, 'T', 1, 4294967295, "a sound track, 1 is the first", track, error)) {
        return usage_error(error);
    }
    if (track) o.track = static_cast<uint32_t>(*track);
    if (const std::string rest = fw::tools::leftover_switch(line.view()); !rest.empty()) {
        return usage_error(fw::tools::leftover_message(rest, "OT"));
    }
    o.in = line.next_name();
    o.out = line.next_name();
    if (o.in.empty() || o.out.empty()) return usage_error("Give an input and an output name.");
    if (const std::string extra = line.next_name(); !extra.empty()) {
        return usage_error("Unexpected argument: " + extra + " (orvoconv writes one output).");
    }
    return 0;
}

// An existing file output is replaced only with /o or the user's yes.
bool may_overwrite(const Options& o) {
    if (o.out == "-" || o.overwrite || overwrite(o.out.c_str(), 0)) return true;
    StatusMessage(("The output " + o.out + " exists and was not overwritten (/o overwrites without asking).").c_str(),
                  1);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) return usage_error(error);
    Options o;
    if (const int status = read_options(line, o); status != 0) return status;
    if (o.out != "-" && !CheckForDup(o.in.c_str(), o.out.c_str())) return kExitFailure;
    if (!may_overwrite(o)) return kExitFailure;
    return convert(o);
}
