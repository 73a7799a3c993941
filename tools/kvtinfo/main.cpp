// kvtinfo "file" ...: what a user wants to know about an input of any kind:
// its kind, size, picture, depth, frames, rate, duration, sound and alpha; for
// Orvo movies also the flags, sound tracks with their compressed size, data
// rate, largest packet and key frames.
#include <strings.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "arg_line.h"
#include "common/format/orvo_format.h"
#include "handles.h"
#include "kvt_input.h"
#include "kvt_quicktime.h"
#include "kvt_reader.h"
#include "kvt_strings.h"
#include "open_reason.h"
#include "switch_values.h"

namespace {

const char kUsage[] = "Usage: kvtinfo \"file\" ...   (kvtinfo --help for more)\n";

const char kHelp[] = R"(Usage: kvtinfo "file" ...

Shows what each input holds: its kind, size, picture size, depth, frames,
frame rate and duration, and whether it carries sound and an alpha channel.
Inputs are whatever the frame sources read: Orvo and Zembra movies, AVI
movies, MP4/QuickTime movies, FLI/FLC animations, RLA images, PNG, JPEG, TIFF, GIF, BMP, PCX and TGA
stills, numbered sequences ("shot???.png*1-48"), list files,
raw frame files, YUV4MPEG2 clips and movies appended to programs. For an Orvo
movie it also shows the format revision, display scaling, flags, sound tracks
(with their identifiers and formats), data rate, largest packet and key frames;
for an AVI movie each video and sound stream, for an MP4/QuickTime movie each
sound track.

Switches:
  /#N    started by the front end N

Exit codes: 0 every file described, 1 a file could not be read, 2 bad
arguments.
)";

// Only the low three bits pick a name, so any mode maps to one of eight entries; 0 and 7 both read
// "none".
const char* scaling_text(uint32_t mode) {
    static const char* const names[8] = {"none",
                                         "height doubled",
                                         "height interlaced",
                                         "width doubled",
                                         "doubled",
                                         "width doubled, height interlaced",
                                         "half height",
                                         "none"};
    return names[mode & 7];
}

std::string track_text(uint32_t format) {
    char text[128];
    // RDFT is tested before DCT, so a format with both bits reads "RDFT".
    const char* variant = (format & fw::kOrvoTrackRdft)  ? "RDFT"
                          : (format & fw::kOrvoTrackDct) ? "DCT"
                                                         : "unknown codec";
    std::snprintf(text, sizeof text, "%u Hz, %s, %u-bit, %s", format & fw::kOrvoTrackRateMask,
                  (format & fw::kOrvoTrackStereo) ? "stereo" : "mono",
                  (format & fw::kOrvoTrack16Bit) ? 16u : 8u, variant);
    return text;
}

// Whether a header's frame rate can be a movie's: frame periods are handed
// around as 1/100000 s or as milliseconds in 31 bits, so a rate with a zero,
// one above 100000 frames per second or a period beyond 2^31 - 1 ms (about
// 24.8 days) is no rate any movie has, but a damaged header word.
bool usable_rate(uint32_t num, uint32_t den) {
    // Zero in either part would divide by zero below, so it is refused first.
    if (num == 0 || den == 0) return false;
    // Both sides are 64-bit so the products cannot overflow. Example: 30000/1001 passes (30000 <=
    // 100,100,000); 1/3,000,000 is a 3,000,000,000 ms period, and 3,000,000,000 > 2,147,483,647,
    // so it fails.
    return uint64_t{num} <= uint64_t{den} * 100000 && uint64_t{den} * 1000 <= uint64_t{num} * 0x7FFFFFFFull;
}

std::string duration_text(uint64_t milliseconds) {
    char text[64];
    // Hours are not wrapped. Example: 3,725,042 ms prints "1:02:05.042".
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                  milliseconds / 3600000, milliseconds / 60000 % 60, milliseconds / 1000 % 60,
                  milliseconds % 1000);
    return text;
}

int describe_orvo(const std::string& name) {
    const fw::tools::ReaderHandle reader(OrvoReaderOpen(name.c_str(), 0x8104000 | ORVO_READER_NO_PREFILL));
    OrvoReader* r = reader.get();
    if (!r) {
        // An empty reason means the file opened at system level, so the reader's own error text is
        // shown instead.
        const std::string reason = fw::tools::open_failure_reason(name);
        std::fprintf(
            stderr, "%s: %s\n", name.c_str(),
            reason.empty() ? OrvoReaderLastError() : ("Can't open the file: " + reason + ".").c_str());
        return 1;
    }
    OrvoReaderFacts f{};
    OrvoReaderGetFacts(r, &f);
    char number[32];
    std::printf("File: %s\n", name.c_str());
    std::printf("Type: Orvo\n");
    std::printf("Size: %s bytes\n", CommaNum(number, uint64_t{r->stored_size} + 8));
    std::printf("Format revision: %c\n", static_cast<char>(f.revision));
    std::printf("Picture: %u x %u", f.picture_width, f.picture_height);
    // The two sizes differ only when the movie is shown scaled, and then the scaling mode is
    // named.
    if (r->width != f.picture_width || r->height != f.picture_height) {
        std::printf(" (shown as %u x %u, %s)", r->width, r->height,
                    scaling_text(r->flags >> fw::kOrvoScalingShift));
    }
    std::printf("\n");
    std::printf("Frames: %u", r->frames);
    // A count that differs from the header's announced index size is shown beside the frames
    // actually present.
    if (f.index_capacity != r->frames) std::printf(" (%u announced)", f.index_capacity);
    std::printf("\n");
    const bool rate_ok = usable_rate(r->rate_num, r->rate_div);
    if (rate_ok) {
        const double fps = static_cast<double>(r->rate_num) / r->rate_div;
        std::printf("Frame rate: %u/%u (%.3f frames per second)\n", r->rate_num, r->rate_div, fps);
    } else {
        std::printf("Frame rate: %u/%u (not a possible frame rate: the header may be damaged)\n", r->rate_num,
                    r->rate_div);
    }
    // At most 2^32 frames of 2^31 ms each: the product needs 128 bits, the result 63.
    const uint64_t ms = rate_ok ? static_cast<uint64_t>(static_cast<unsigned __int128>(r->frames) *
                                                        r->rate_div * 1000 / r->rate_num)
                                : 0;
    std::printf("Duration: %s\n", rate_ok ? duration_text(ms).c_str() : "unknown");
    std::string flags;
    if (r->video_flags & fw::kOrvoFlagAlpha) flags += "alpha plane, ";
    if (r->video_flags & fw::kOrvoFlagGrayscale) flags += "grayscale, ";
    if (r->video_flags & fw::kOrvoScalingMask) {
        flags += std::string("scaling: ") + scaling_text(r->video_flags >> fw::kOrvoScalingShift) + ", ";
    }
    // The trailing ", " of the last flag is cut off.
    std::printf("Flags: %s\n", flags.empty() ? "none" : flags.substr(0, flags.size() - 2).c_str());
    const uint32_t tracks = OrvoReaderTrackCount(r);
    std::printf("Sound tracks: %u\n", tracks);
    for (uint32_t t = 0; t < tracks; ++t) {
        std::printf("  Track %u: ID %u, %s, largest packet %s decoded bytes", t + 1, OrvoReaderTrackId(r, t),
                    track_text(OrvoReaderTrackFlags(r, t)).c_str(),
                    CommaNum(number, OrvoReaderTrackMaxDecoded(r, t)));
        const uint64_t bytes = OrvoReaderTrackBytes(r, t);
        std::printf(", %s bytes compressed", CommaNum(number, bytes));
        // ms is 0 both for an unusable rate and for a movie under 1 ms, and either case skips the
        // per-second figures rather than dividing by zero.
        if (ms) std::printf(" (%s bytes per second)", CommaNum(number, bytes * 1000 / ms));
        std::printf("\n");
    }
    if (ms) {
        // Example: 5,000,000 packet bytes over 10010 ms give 499,500 bytes per second, shown as
        // 3996.0 kbit/s.
        const uint64_t per_second = f.packet_bytes * 1000 / ms;
        std::printf("Data rate: %s bytes per second (%.1f kbit/s)\n", CommaNum(number, per_second),
                    static_cast<double>(per_second) * 8 / 1000);
    }
    std::printf("Largest packet: %s bytes\n", CommaNum(number, f.largest_packet));
    std::printf("Key frames: %u\n", f.key_frames);
    return 0;
}

// What the frame source said while opening.
std::string g_errors;
uint8_t collect(const char* text, uint32_t kind) {
    // Only errors and warnings are kept, one per line; a null text still adds an empty line.
    if (kind == MESSAGE_ERROR || kind == MESSAGE_WARNING) g_errors += std::string(text ? text : "") + "\n";
    return 0;
}

void describe_source(const FrameSource& fs) {
    char number[32];
    std::printf("File: %s\n", fs.file_name);
    std::printf("Type: %s\n", fs.kind == FRAME_SOURCE_RAW ? "Raw frames (RAWB)" : fs.type_name);
    std::printf("Size: %s bytes\n", CommaNum(number, fs.file_size));
    std::printf("Picture: %u x %u\n", fs.source_width, fs.source_height);
    std::printf("Depth: %u bits per pixel\n", fs.depth);
    std::printf("Frames: %u\n", fs.frame_count);
    // A zero denominator shows 0 frames per second instead of dividing by zero; a zero numerator
    // likewise gives a duration of 0.
    const double fps = fs.source_den ? static_cast<double>(fs.source_num) / fs.source_den : 0.0;
    std::printf("Frame rate: %u/%u (%.3f frames per second)\n", fs.source_num, fs.source_den, fps);
    const uint64_t ms = fs.source_num ? uint64_t{fs.frame_count} * fs.source_den * 1000 / fs.source_num : 0;
    std::printf("Duration: %s\n", duration_text(ms).c_str());
    std::printf("Sound: %s\n", fs.has_sound ? "yes" : "none");
    std::printf("Alpha channel: %s\n", fs.has_alpha ? "yes" : "none");
}

// The sound tracks of a QuickTime movie, as its sound reader delivers them.
void describe_quicktime_sound(const FrameSource& fs) {
    char number[32];
    // Tracks are opened from number 1 upward; the first one that fails to open ends the list, and
    // at most 64 are tried.
    for (uint32_t track = 1; track <= 64; ++track) {
        QTSFileReader* r = QTSFileOpen(fs.file_name, track);
        if (!r) break;
        // Bits are divided by 8 before multiplying, so 16-bit stereo gives 4 bytes per frame,
        // while depths under 8 bits give 0 and a shown duration of 0.
        const uint64_t frame_bytes = uint64_t{r->bits} / 8 * r->channels;
        const uint64_t ms = r->rate && frame_bytes ? r->bytes / frame_bytes * 1000 / r->rate : 0;
        // Any channel count other than 1 is printed as stereo.
        std::printf("Sound track %u: %u Hz, %u bits, %s, %s bytes, %s\n", track, r->rate, r->bits,
                    r->channels == 1 ? "mono" : "stereo", CommaNum(number, r->bytes),
                    duration_text(ms).c_str());
        QTSFileClose(r);
    }
}

// The streams of an AVI movie: pictures with their coding, size, rate and
// frames; sound with its coding and, when decoded, what the sound reader
// delivers.
void describe_avi_tracks(const FrameSource& fs) {
    char number[32];
    constexpr uint32_t kMaxTracks = 64;
    KVTAVITrack tracks[kMaxTracks];
    // The count is capped at the array size in case the call reports more tracks than it was given
    // room for.
    const uint32_t count = std::min(KVTAVIGetTracks(fs.file_name, tracks, kMaxTracks), kMaxTracks);
    uint32_t video = 0, sound = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const KVTAVITrack& t = tracks[i];
        const char* unread = t.decodable ? "" : ", not decoded";
        if (!std::strcmp(t.type, "vids")) {
            const double fps = t.rate_den ? static_cast<double>(t.rate_num) / t.rate_den : 0.0;
            std::printf("Video track %u: %s, %u x %u, %u bits, %u/%u (%.3f frames per second), %u frames%s\n",
                        ++video, t.codec, t.width, t.height, t.bits, t.rate_num, t.rate_den, fps, t.frames,
                        unread);
        } else if (!std::strcmp(t.type, "auds")) {
            // Coded sound may store no sample size.
            std::printf("Sound track %u: %s, %u Hz, ", ++sound, t.codec, t.sample_rate);
            if (t.sample_bits) std::printf("%u bits, ", t.sample_bits);
            std::printf("%s", t.channels == 1   ? "mono"
                              : t.channels == 2 ? "stereo"
                                                : "more than two channels");
            const uint64_t frame_bytes = uint64_t{t.sample_bits} / 8 * t.channels;
            // When no sample size is stored, frame_bytes is 0 and only the "not decoded" note, if
            // any, is printed.
            if (t.decodable && t.sample_rate && frame_bytes) {
                std::printf(", %s bytes, %s\n", CommaNum(number, t.sample_frames * frame_bytes),
                            duration_text(t.sample_frames * 1000 / t.sample_rate).c_str());
            } else {
                std::printf("%s\n", unread);
            }
        } else {
            std::printf("Other track: %s\n", t.type);
        }
    }
}

int describe(const std::string& name) {
    g_errors.clear();
    fw::tools::SourceHandle fs(GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0,
                                         0, nullptr, "", collect));
    if (!fs) {
        // What the frame source reported goes to stderr whether or not the open succeeded.
        std::fprintf(stderr, "%s", g_errors.c_str());
        // The Orvo reader names what is wrong with a damaged movie.
        const char* ext = HasExtension(name.c_str());
        // Only a failed open of a name ending in .orv, matched without regard to case, gets a
        // second try through the Orvo reader, for its more exact error text.
        if (ext && strcasecmp(ext, ".orv") == 0) return describe_orvo(name);
        return 1;
    }
    std::fprintf(stderr, "%s", g_errors.c_str());
    // A '|' in the name the source reports marks a movie inside a program; such movies get the
    // general description, not the Orvo one.
    const bool inside_program = std::string(fs->file_name).find('|') != std::string::npos;
    if (fs->kind == FRAME_SOURCE_ORVO && !inside_program) return describe_orvo(fs->file_name);
    describe_source(*fs);
    if (fs->kind == FRAME_SOURCE_QUICKTIME) describe_quicktime_sound(*fs);
    if (fs->kind == FRAME_SOURCE_AVI) describe_avi_tracks(*fs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // Any switch left over after read_arg_line is a usage error before any file is read.
    if (const std::string rest = fw::tools::leftover_switch(line.view()); !rest.empty()) {
        std::fprintf(stderr, "%s\n%s", fw::tools::leftover_message(rest, "").c_str(), kUsage);
        return 2;
    }
    int status = 0;
    bool any = false;
    for (std::string name = line.next_name(); !name.empty(); name = line.next_name()) {
        // Each report after the first is preceded by a blank line.
        if (any) std::printf("\n");
        // OR-ing the 0 or 1 results gives exit code 1 if any file failed, while every later file
        // is still described.
        status |= describe(name);
        any = true;
    }
    // Without any file name there is nothing to describe, so the usage is shown and 2 returned.
    if (!any) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return status;
}
