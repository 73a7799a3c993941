// orvoconv: the frames of any frame source as YUV4MPEG2 or as raw 32-bit
// pixels. The Y4M planes come from the encoder's own pixel conversion
// (OrvoMakeConvertPixels), so they are exactly what the Orvo compressor would
// be handed for the same frames.
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/format/orvo_format.h"
#include "handles.h"
#include "kvt_runtime.h"
#include "kvt_status.h"
#include "kvt_strings.h"
#include "orvomake.h"
#include "output_file.h"
#include "plane_convert.h"
#include "source_session.h"

namespace fw::orvoconv {
namespace {

// The delivered picture as rows of 32-bit pixels (blue, green, red, alpha):
// the source's own pixels, or its 8-bit indices looked up in its palette.
// Alpha is opaque unless the source delivers an alpha channel.
class PixelRows {
public:
    // The buffer is packed, width * 4 bytes per row, whatever pitch the source uses.
    PixelRows(uint32_t width, uint32_t height)
        : width_(width), height_(height), pixels_(size_t{width} * height * 4) {}

    // Called after each successful next_frame; the returned pointer holds until the next call.
    const uint8_t* take(const FrameSource& fs) {
        // The source's alpha is kept only for true colour when it was both wanted and delivered;
        // otherwise alpha is forced to 0xFF.
        const bool keep_alpha = fs.true_colour && fs.alpha_wanted && fs.has_alpha;
        for (uint32_t y = 0; y < height_; ++y) {
            // Source rows are stepped by output_pitch, which may exceed width * 4, while
            // destination rows are packed.
            const uint8_t* src = fs.output + size_t{y} * fs.output_pitch;
            uint8_t* dst = pixels_.data() + size_t{y} * width_ * 4;
            if (fs.true_colour) {
                std::memcpy(dst, src, size_t{width_} * 4);
                if (!keep_alpha)
                    for (uint32_t x = 0; x < width_; ++x) dst[4 * size_t{x} + 3] = 0xFF;
            } else {
                for (uint32_t x = 0; x < width_; ++x) {
                    // Palette entries are 3 bytes in red, green, blue order, written out reversed:
                    // index 5 reads bytes 15 to 17.
                    const uint8_t* rgb = fs.output_palette + 3 * size_t{src[x]};
                    uint8_t* p = dst + 4 * size_t{x};
                    p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0], p[3] = 0xFF;
                }
            }
        }
        return pixels_.data();
    }
    size_t bytes() const { return pixels_.size(); }

private:
    uint32_t width_, height_;
    std::vector<uint8_t> pixels_;
};

// One Y4M frame: the planes, Y' then Cb then Cr, back to back.
class Y4mFrame {
public:
    // Chroma planes round odd sizes up: 5 x 3 gives luma 15, chroma 3 * 2 = 6 each, 27 plane bytes
    // in all.
    Y4mFrame(uint32_t width, uint32_t height)
        : width_(width),
          luma_(size_t{width} * height),
          chroma_(size_t{(width + 1) / 2} * ((height + 1) / 2)),
          planes_(luma_ + 2 * chroma_) {}

    // Reads the packed rows at a stride of width * 4 and writes the luma plane at a stride of
    // width, the two chroma planes at (width + 1) / 2.
    bool convert(const uint8_t* pixels, uint32_t height) {
        uint8_t* y = planes_.data();
        return OrvoMakeConvertPixels(pixels, static_cast<int32_t>(width_ * 4), width_, height, y, width_,
                                     y + luma_, y + luma_ + chroma_, (width_ + 1) / 2) != 0;
    }
    // Each Y4M frame is "FRAME\n" followed by the planes, which bytes() counts as 6 plus the plane
    // size.
    bool write(tools::OutputFile& out) const {
        return out.write("FRAME\n", 6) && out.write(planes_.data(), planes_.size());
    }
    size_t bytes() const { return 6 + planes_.size(); }

private:
    uint32_t width_;
    size_t luma_, chroma_;
    std::vector<uint8_t> planes_;
};

// A denominator of 0 is written as 1; the header declares progressive frames, square pixels, 4:2:0
// with centred chroma and limited range.
std::string y4m_header(const FrameSource& fs) {
    char header[160];
    std::snprintf(header, sizeof header, "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n",
                  fs.output_width, fs.output_height, fs.adjust_num, fs.adjust_den ? fs.adjust_den : 1);
    return header;
}

bool has_extension(const std::string& name, const char* ext) {
    const char* e = HasExtension(name.c_str());
    return e && strcasecmp(e, ext) == 0;
}

// Everything the loop needs to report at its end.
struct Outcome {
    // done is the count of frames fully written, and bytes counts header and frames, for the
    // summary.
    uint32_t done = 0;
    uint64_t bytes = 0;
    bool stopped = false, cancelled = false, write_failed = false, convert_failed = false;
};

// Writes the header for Y4M, then each frame; a write or conversion failure returns at once with
// the frames counted so far.
Outcome write_frames(FrameSource& fs, const SourceSwitches& s, bool raw, tools::OutputFile& out) {
    Outcome r;
    const uint32_t total = fs.output_frame_count;
    PixelRows rows(fs.output_width, fs.output_height);
    // For raw output the Y4M buffer is sized 0 x 0 so it allocates nothing.
    Y4mFrame frame(raw ? 0 : fs.output_width, raw ? 0 : fs.output_height);
    if (!raw) {
        const std::string header = y4m_header(fs);
        if (!out.write(header.data(), header.size())) return r.write_failed = true, r;
        r.bytes = header.size();
    }
    for (; r.done < total; ++r.done) {
        // The source also stops when its message callback reported a cancel.
        if (conversion_cancelled() || !next_frame(fs, s)) {
            r.stopped = true;
            r.cancelled = cancel_requested();
            break;
        }
        const uint8_t* pixels = rows.take(fs);
        if (raw) {
            if (!out.write(pixels, rows.bytes())) return r.write_failed = true, r;
            r.bytes += rows.bytes();
        } else {
            // The conversion is given the height of the source, matching the rows just taken.
            if (!frame.convert(pixels, fs.output_height)) return r.convert_failed = true, r;
            if (!frame.write(out)) return r.write_failed = true, r;
            r.bytes += frame.bytes();
        }
        const std::string text =
            "Converting frame " + std::to_string(r.done + 1) + " of " + std::to_string(total);
        StatusProgress(text.c_str(), r.done + 1, total);
    }
    return r;
}

}  // namespace

// .wav is checked before stat so a pipe named .wav stays a sound output; any other name counts
// only as an existing FIFO or character device, so a missing file is false.
bool is_plane_output(const std::string& name) {
    if (name == "-" || has_extension(name, ".y4m") || has_extension(name, ".bgra")) return true;
    if (has_extension(name, ".wav")) return false;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

// "-" and non-regular files are never probed, so no pipe is read from.
bool is_orvo_movie(const std::string& name) {
    if (has_extension(name, ".orv")) return true;
    struct stat st {};
    if (name == "-" || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    uint8_t head[4] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The 4 bytes are read little-endian (bytes 01 02 03 04 give 0x04030201) and compared only
    // under kOrvoMagicMask; a short read is false.
    const uint32_t magic =
        head[0] | uint32_t{head[1]} << 8 | uint32_t{head[2]} << 16 | uint32_t{head[3]} << 24;
    return got == sizeof head && (magic & kOrvoMagicMask) == (kOrvoMagic & kOrvoMagicMask);
}

int convert_to_planes(const ConvertOptions& o, intptr_t owner, std::string& summary_out) {
    install_signal_handlers(owner);
    const bool raw = has_extension(o.output, ".bgra");
    // The overwrite question is settled before the source is opened; "-" and /o skip it.
    if (o.output != "-" && !o.overwrite && !overwrite(o.output.c_str(), 0)) {
        StatusMessage(
            ("The output " + o.output + " exists and was not overwritten (/o overwrites without asking).")
                .c_str(),
            1);
        return kExitFailure;
    }
    tools::SourceHandle source(open_frame_source(o));
    if (!source) return cancel_requested() ? kExitCancelled : kExitFailure;  // the source said why
    FrameSource& fs = *source;
    tools::OutputFile out;
    const std::string inputs[] = {o.input};
    // The output opens as a stream with the input listed; a non-empty answer is the reason it was
    // refused.
    if (const std::string refused = out.open(o.output, OutputUse::kStream, {inputs, {}}); !refused.empty()) {
        StatusMessage(refused.c_str(), 1);
        return kExitFailure;
    }
    const uint32_t start_ms = KVTTimerRead();
    const Outcome r = write_frames(fs, o.source, raw, out);
    const bool user_cancel = r.cancelled;
    // Every failure returns before commit, which is why the messages say no output was kept.
    if (r.write_failed) {
        StatusMessage(
            ("Error writing the output file " + out.error() + ": no complete output was kept.").c_str(), 1);
        return kExitFailure;
    }
    if (r.convert_failed) {
        StatusMessage("Error converting the pictures to Y'CbCr: no output was kept.", 1);
        return kExitFailure;
    }
    if (r.stopped && !user_cancel) {
        StatusMessage(
            ("Error reading frame " + std::to_string(r.done + 1) + " of the input: no output was kept.")
                .c_str(),
            1);
        return kExitFailure;
    }
    // Only a completed or cancelled run is committed, and a commit failure is still an error.
    if (const std::string why = out.commit(); !why.empty()) {
        StatusMessage(why.c_str(), 1);
        return kExitFailure;
    }
    char elapsed[64];
    GetElapsedTime(elapsed, KVTTimerRead() - start_ms);
    const std::string summary =
        std::string(user_cancel ? "Cancelled: converted " : "Converted ") + std::to_string(r.done) + " of " +
        std::to_string(fs.output_frame_count) + " frames (" + std::to_string(fs.output_width) + " x " +
        std::to_string(fs.output_height) + ") into " + (raw ? "raw 32-bit frames" : "YUV4MPEG2 4:2:0") +
        ": " + with_commas(r.bytes) + " bytes, in " + elapsed + ".";
    // Sent to the status line with an owner, otherwise back for the caller to print.
    if (owner != 0) {
        StatusSet(summary.c_str());
    } else {
        summary_out = summary;
    }
    return user_cancel ? kExitCancelled : kExitOk;
}

}  // namespace fw::orvoconv
