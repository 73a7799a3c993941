// kvtinfo "file.orv" ...: what a user wants to know about Orvo movies: size,
// picture, frames, rate, duration, flags, sound tracks, data rate, largest
// packet and key frames.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "arg_line.h"
#include "common/format/orvo_format.h"
#include "handles.h"
#include "kvt_reader.h"
#include "kvt_strings.h"

namespace {

const char* scaling_text(uint32_t mode) {
    static const char* const names[8] = {"none",          "height doubled", "height interlaced",
                                         "width doubled", "doubled",        "width doubled, height interlaced",
                                         "half height",   "none"};
    return names[mode & 7];
}

std::string track_text(uint32_t format) {
    char text[128];
    const char* variant = (format & fw::kOrvoTrackRdft)  ? "RDFT"
                          : (format & fw::kOrvoTrackDct) ? "DCT"
                                                         : "unknown codec";
    std::snprintf(text, sizeof text, "%u Hz, %s, %u-bit, %s", format & fw::kOrvoTrackRateMask,
                  (format & fw::kOrvoTrackStereo) ? "stereo" : "mono",
                  (format & fw::kOrvoTrack16Bit) ? 16u : 8u, variant);
    return text;
}

std::string duration_text(uint64_t milliseconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64, milliseconds / 3600000,
                  milliseconds / 60000 % 60, milliseconds / 1000 % 60, milliseconds % 1000);
    return text;
}

int describe(const std::string& name) {
    const fw::tools::ReaderHandle reader(OrvoReaderOpen(name.c_str(), 0x8104000 | ORVO_READER_NO_PREFILL));
    OrvoReader* r = reader.get();
    if (!r) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), OrvoReaderLastError());
        return 1;
    }
    OrvoReaderFacts f{};
    OrvoReaderGetFacts(r, &f);
    char number[32];
    std::printf("File: %s\n", name.c_str());
    std::printf("Size: %s bytes\n", CommaNum(number, uint64_t{r->stored_size} + 8));
    std::printf("Format revision: %c\n", static_cast<char>(f.revision));
    std::printf("Picture: %u x %u", f.picture_width, f.picture_height);
    if (r->width != f.picture_width || r->height != f.picture_height) {
        std::printf(" (shown as %u x %u, %s)", r->width, r->height,
                    scaling_text(r->flags >> fw::kOrvoScalingShift));
    }
    std::printf("\n");
    std::printf("Frames: %u", r->frames);
    if (f.index_capacity != r->frames) std::printf(" (%u announced)", f.index_capacity);
    std::printf("\n");
    const double fps = r->rate_div ? static_cast<double>(r->rate_num) / r->rate_div : 0.0;
    std::printf("Frame rate: %u/%u (%.3f frames per second)\n", r->rate_num, r->rate_div, fps);
    const uint64_t ms = r->rate_num ? uint64_t{r->frames} * r->rate_div * 1000 / r->rate_num : 0;
    std::printf("Duration: %s\n", duration_text(ms).c_str());
    std::string flags;
    if (r->video_flags & fw::kOrvoFlagAlpha) flags += "alpha plane, ";
    if (r->video_flags & fw::kOrvoFlagGrayscale) flags += "grayscale, ";
    if (r->video_flags & fw::kOrvoScalingMask) {
        flags += std::string("scaling: ") + scaling_text(r->video_flags >> fw::kOrvoScalingShift) + ", ";
    }
    std::printf("Flags: %s\n", flags.empty() ? "none" : flags.substr(0, flags.size() - 2).c_str());
    const uint32_t tracks = OrvoReaderTrackCount(r);
    std::printf("Sound tracks: %u\n", tracks);
    for (uint32_t t = 0; t < tracks; ++t) {
        std::printf("  Track %u: ID %u, %s, largest packet %s decoded bytes\n", t + 1, OrvoReaderTrackId(r, t),
                    track_text(OrvoReaderTrackFlags(r, t)).c_str(), CommaNum(number, OrvoReaderTrackMaxDecoded(r, t)));
    }
    if (ms) {
        const uint64_t per_second = f.packet_bytes * 1000 / ms;
        std::printf("Data rate: %s bytes per second (%.1f kbit/s)\n", CommaNum(number, per_second),
                    static_cast<double>(per_second) * 8 / 1000);
    }
    std::printf("Largest packet: %s bytes\n", CommaNum(number, f.largest_packet));
    std::printf("Key frames: %u\n", f.key_frames);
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
    int status = 0;
    bool any = false;
    for (std::string name = line.next_name(); !name.empty(); name = line.next_name()) {
        if (any) std::printf("\n");
        status |= describe(name);
        any = true;
    }
    if (!any) {
        std::fprintf(stderr, "Usage: kvtinfo \"file.orv\" ...\n");
        return 2;
    }
    return status;
}
