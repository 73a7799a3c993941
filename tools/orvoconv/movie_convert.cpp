/*
 * Runs the converter for outputs that go through the output writers. run_converter reads the
 * switches in a fixed order and rejects leftovers and bad combinations. It then either replaces
 * the process with the compressor for .orv names, hands plane outputs to convert_to_planes, or
 * calls convert_movie. convert_movie opens the frame source, then the writer, then a SoundFeed for
 * AVI writers, and puts each frame's due sound bytes ahead of its picture. Errors found in the
 * loop are reported only after the writer is closed, and the closing summary goes to the status
 * line or back to the caller.
 */
#include "movie_convert.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "handles.h"
#include "kvt_input.h"
#include "kvt_output.h"
#include "kvt_runtime.h"
#include "kvt_sound.h"
#include "kvt_status.h"
#include "plane_convert.h"
#include "source_session.h"
#include "switch_values.h"

namespace fw::orvoconv {

namespace {

// The input's sound through a sound source, when the output holds sound.
class SoundFeed {
public:
    // Closes the sound source when the feed leaves scope, which in convert_movie comes after
    // OGFileClose has run.
    ~SoundFeed() { SFileClose(source_); }
    // False only when sound was asked for (/n or a sound switch) and can't
    // be had (reported).
    bool open(const ConvertOptions& o, const FrameSource& fs) {
        // Any track number below 1 (/n0 as well as /n-1) means no sound and counts as success,
        // leaving the feed inactive.
        if (o.track < 1) return true;  // /n-1: no sound
        const SoundSwitches& w = o.sound;
        // The sound starts with the first picture of the range, unless /j says.
        int32_t start = w.start_ms;
        // Without /j, the sound start is the first chosen frame's time: start 31 at a forced
        // 30000/1001 gives 30 * 1000 * 1001 / 30000 = 1001 ms, capped at INT32_MAX.
        if (!w.start_given && o.source.start > 1 && fs.force_num > 0) {
            start = static_cast<int32_t>(std::min<uint64_t>(
                uint64_t{o.source.start - 1} * 1000 * fs.force_den / fs.force_num, INT32_MAX));
        }
        // A headerless layout passes track 0; otherwise sound_track_index maps the user's number
        // to the container's own counting.
        const uint32_t track =
            w.raw_format ? 0 : sound_track_index(o.input, static_cast<uint32_t>(o.track), o.track_given);
        // The static keep_error callback writes into whichever feed current_ names, so it is
        // pointed here before SFileOpen, and error_ is cleared so no earlier text is reported.
        error_.clear();
        current_ = this;
        // The 64-bit /m skip is passed as its low and high 32-bit halves.
        source_ = SFileOpen(o.input.c_str(), w.rate, w.bits, w.channels, start, w.end_ms, track, w.raw_format,
                            static_cast<uint32_t>(w.skip), static_cast<uint32_t>(w.skip >> 32), keep_error);
        if (source_) return true;
        // The generic text is used when the source reported no error of its own.
        const std::string why = error_.empty() ? std::string("Error opening the audio input file.") : error_;
        // When /n or a sound switch asked for sound, failing to get it stops the conversion.
        if (o.track_given || w.any) {
            StatusMessage(why.c_str(), 1);
            return false;
        }
        // A movie whose sound can't be read converts without it, but not silently.
        if (fs.has_sound) StatusMessage((why + "\nThe output is written without sound.").c_str(), 0);
        return true;
    }
    bool active() const { return source_ != nullptr; }
    // These three read through source_, so they may be called only while active() is true.
    uint32_t rate() const { return source_->output_rate; }
    uint32_t bits() const { return source_->output_bits; }
    uint32_t channels() const { return source_->output_channels; }

    // `bytes` of PCM (silence past the sound's end).
    const uint8_t* take(uint32_t bytes) {
        // Pads whatever SFileGet did not return with silence (128 for 8-bit samples, 0 for
        // 16-bit), so the writer gets exactly the count it asked for; the buffer is reused, so the
        // pointer holds until the next take.
        samples_.resize(bytes);
        const uint32_t got = SFileGet(source_, samples_.data(), bytes);
        std::fill(samples_.begin() + got, samples_.end(), bits() == 8 ? uint8_t{128} : uint8_t{0});
        return samples_.data();
    }
    // False for an inactive feed; otherwise the source's read_failed flag after the reads so far.
    bool failed() const { return source_ && source_->read_failed; }
    const std::string& error() const { return error_; }

private:
    // Keeps error texts only, a later one replacing an earlier one, and returns 0 for every
    // message.
    static uint8_t keep_error(const char* text, uint32_t kind) {
        if (kind == MESSAGE_ERROR && text && current_) current_->error_ = text;
        return 0;
    }
    // Static so the plain function callback can reach an instance; it names the feed most recently
    // opened.
    static inline SoundFeed* current_ = nullptr;
    SoundSource* source_ = nullptr;
    std::vector<uint8_t> samples_;
    std::string error_;
};

void feed_sound(OutputWriter* w, SoundFeed& sound) {
    // The writer decides how many sound bytes are due before the next frame for this rate, width
    // and channel count.
    const uint32_t n = OGFilePutSoundAmount(w, sound.rate(), sound.bits(), sound.channels());
    OGFilePutSound(w, sound.take(n), n);
}

}  // namespace

int convert_movie(const ConvertOptions& o, intptr_t owner, std::string& summary_out) {
    // Installed before anything is opened, so an interrupt during the open is seen by
    // cancel_requested.
    install_signal_handlers(owner);
    const SourceSwitches& s = o.source;
    tools::SourceHandle source(open_frame_source(o));
    // A failed open is an exit code of its own when it came from a cancel.
    if (!source) return cancel_requested() ? kExitCancelled : kExitFailure;  // the source said why
    FrameSource& fs = *source;
    const bool true_colour = fs.true_colour != 0;
    // True-colour rows hold 4 bytes per pixel, so their pitch is divided by 4; the writer then
    // gets the pitch in pixels either way.
    const uint32_t pitch = true_colour ? fs.output_pitch / 4 : fs.output_pitch;
    const uint32_t flags = o.overwrite ? OGFILE_OVERWRITE : 0;
    // The codec is set before the writer is created: quality 0 selects uncompressed frames, any
    // other value Motion JPEG at that quality.
    OGFileSetAVICodec(o.mjpeg_quality ? OGFILE_AVI_MJPEG : OGFILE_AVI_UNCOMPRESSED, o.mjpeg_quality);
    // The writer takes the source's frame count, adjusted rate and size, the shared message
    // callback, the overwrite flag and the palette bits of the source flags.
    OutputWriter* w = OGFileCreate(nullptr, o.output.c_str(), fs.output_frame_count, fs.adjust_num,
                                   fs.adjust_den, fs.output_width, fs.output_height, pitch, on_source_message,
                                   flags, s.flags & GFILE_PALETTE_MASK);
    if (!w) return cancel_requested() ? kExitCancelled : kExitFailure;  // the writer said why
    SoundFeed sound;
    // Sound is opened only for AVI writers; if it fails the writer is closed before returning.
    if (w->avi && !sound.open(o, fs)) {
        OGFileClose(w);
        return kExitFailure;
    }
    const uint32_t start_ms = KVTTimerRead();
    const uint32_t total = fs.output_frame_count;
    uint32_t done = 0;
    bool stopped = false;
    // The loop also ends on a writer error without setting stopped; done counts the frames handed
    // to the writer.
    for (; done < total && !w->error; ++done) {
        if ((stopped = conversion_cancelled())) break;
        // Each frame's sound goes in ahead of its picture.
        if (sound.active()) feed_sound(w, sound);
        // A failed fetch may be a read error or the source's own cancel; cancel_requested tells
        // them apart after the loop.
        if (!next_frame(fs, s)) {
            stopped = true;
            break;
        }
        OGFilePut(w, fs.output, fs.output_palette);
        const std::string text =
            "Converting frame " + std::to_string(done + 1) + " of " + std::to_string(total);
        StatusProgress(text.c_str(), done + 1, total);
    }
    // The sound still due after the last frame (the preload runs ahead of it).
    if (sound.active() && !stopped && w->sound_bytes_allowed) {
        const uint32_t n = w->sound_bytes_allowed;
        OGFilePutSound(w, sound.take(n), n);
    }
    // Checked before the close, since nothing reads w after OGFileClose; on an error the close
    // result is dropped and the size is 0.
    const bool write_error = w->error != 0 || sound.failed();
    // Copied while the writer is still open, for the summary.
    const std::string description = w->description;
    const uint64_t size = write_error ? (OGFileClose(w), 0) : OGFileClose(w);
    const bool user_cancel = stopped && cancel_requested();
    if (sound.failed()) {
        StatusMessage((sound.error() + "\nNo output was kept.").c_str(), 1);
        return kExitFailure;
    }
    // A size of 0 after writing frames is also treated as a failed write.
    if (write_error || (size == 0 && done > 0)) {
        StatusMessage(
            ("Error writing the output file " + o.output + ": no complete output was kept.").c_str(), 1);
        return kExitFailure;
    }
    // done is the count already written, so a failure on the 5th frame leaves done 4 and reports
    // frame 5.
    if (stopped && !user_cancel) {
        StatusMessage(("Error reading frame " + std::to_string(done + 1) + " of the input.").c_str(), 1);
        return kExitFailure;
    }
    char elapsed[64];
    GetElapsedTime(elapsed, KVTTimerRead() - start_ms);
    const std::string summary = std::string(user_cancel ? "Cancelled: converted " : "Converted ") +
                                std::to_string(done) + " of " + std::to_string(total) + " frames (" +
                                std::to_string(fs.output_width) + " x " + std::to_string(fs.output_height) +
                                (sound.active() ? ", with sound" : "") + ") into " + description + ": " +
                                with_commas(size) + " bytes, in " + elapsed + ".";
    // With an owner the summary replaces the status line; without one the caller prints it after
    // StatusClose.
    if (owner != 0) {
        StatusSet(summary.c_str());  // becomes the summary the front end shows
    } else {
        summary_out = summary;  // printed once the status line is gone
    }
    return user_cancel ? kExitCancelled : kExitOk;
}

namespace {

// Case-insensitive, with the dot in the compared text, so "CLIP.WAV" matches ".wav"; a name
// without an extension never matches.
bool has_extension(const std::string& name, const char* ext) {
    const char* e = HasExtension(name.c_str());
    return e && strcasecmp(e, ext) == 0;
}

void read_source_switches(tools::ArgLine& line, SourceSwitches& s) {
    // GFileCommandLine fills every field through its pointer and the palette name into its buffer.
    GFileCommandLine(line.data(), &s.flags, &s.force_num, &s.force_den, &s.adjust_num, &s.adjust_den,
                     &s.denoise, &s.smooth, &s.contrast, &s.brightness, &s.gamma, &s.black_clamp,
                     &s.scale_width, &s.scale_height, &s.crop_x, &s.crop_y, &s.crop_width, &s.crop_height,
                     &s.start, &s.end, &s.palette_interval, &s.palette_first, &s.palette_count,
                     &s.palette_rotation, &s.system_colours, &s.halftone, s.palette_file);
}

// Orvo output: the compressor beside this program takes the same line
// without the converter's own switches (/p, /n).
int run_compressor(int argc, char** argv) {
    char self[PATH_MAX];
    // readlink leaves the text unterminated, so one byte is kept free and the terminator is added
    // after a positive length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return kExitFailure;
    self[n] = 0;
    std::string path = self;
    // The compressor is looked for beside this program: /usr/bin/orvoconv gives /usr/bin/orvo.
    path = path.substr(0, path.rfind('/') + 1) + "orvo";
    std::vector<char*> args{path.data()};
    for (int i = 1; i < argc; ++i) {
        // OR-ing 0x20 folds the letter to lower case so /P and /p match; a lone "/" gives 0.
        const char c = argv[i][0] == '/' && argv[i][1] ? static_cast<char>(argv[i][1] | 0x20) : 0;
        // Only arguments that is_switch_argument accepts are dropped, so a name merely starting
        // with /p or /n is passed on.
        if (tools::is_switch_argument(argv[i]) && (c == 'p' || c == 'n')) continue;
        args.push_back(argv[i]);
    }
    // execv needs a null-terminated argument array.
    args.push_back(nullptr);
    ::execv(path.c_str(), args.data());
    // execv returns only when it could not start the program.
    StatusMessage(("Can't start the compressor " + path + ".").c_str(), 1);
    return kExitFailure;
}

}  // namespace

bool is_writer_output(const tools::ArgLine& line) {
    // Works on a copy and consumes the switches in the same order as run_converter, so the first
    // two names left are the input and output it would see.
    tools::ArgLine probe(line.view());
    RemoveMinusSwitches(probe.data());
    SourceSwitches ignored;
    probe.flag('O');
    probe.number('N', 0);
    probe.number('P', 0);
    probe.flag('V');
    SoundSwitches sound;
    std::string error;
    read_sound_switches(probe, sound, error);
    read_source_switches(probe, ignored);
    const std::string in = probe.next_name();
    const std::string out = probe.next_name();
    // No output name, or a .wav output, is not a writer output.
    if (out.empty() || has_extension(out, ".wav")) return false;
    // Y4M and raw frames of an Orvo movie are its decoder's output.
    if (is_plane_output(out)) return !in.empty() && !is_orvo_movie(in);
    return true;
}

int run_converter(tools::ArgLine& line, int argc, char** argv) {
    // Minus switches are removed first, before any switch is read.
    RemoveMinusSwitches(line.data());
    ConvertOptions o;
    o.overwrite = line.flag('O');
    // /n: whether it was given, and its number.
    tools::ArgLine copy(line.view());
    bool found = false;
    line.text('N', "", &found);
    o.track_given = found;
    o.track = copy.number('N', 1);
    const int32_t quality = line.number('P', 0);
    // /p150 becomes 100 and /p-5 becomes 0, but the plane check below uses the unclamped value.
    o.mjpeg_quality = static_cast<uint32_t>(std::clamp(quality, 0, 100));
    std::string error;
    if (!read_sound_switches(line, o.sound, error)) {
        StatusMessage(error.c_str(), 1);
        return kExitUsage;
    }
    // /v only draws a warning; the conversion goes on with pictures.
    if (line.flag('V'))
        StatusMessage(
            "Switch /v (sound only) is not available for this output: the pictures are converted too.", 0);
    read_source_switches(line, o.source);
    o.input = line.next_name();
    o.output = line.next_name();
    // Any switch still on the line after every reader ran is a usage error.
    if (const std::string rest = tools::leftover_switch(line.view()); !rest.empty()) {
        StatusMessage(tools::leftover_message(rest, "ONP").c_str(), 1);
        return kExitUsage;
    }
    if (o.input.empty() || o.output.empty()) {
        StatusMessage("Give an input and an output name.", 1);
        return kExitUsage;
    }
    // A third name is refused since one conversion writes one output.
    if (const std::string extra = line.next_name(); !extra.empty()) {
        StatusMessage(("Unexpected argument: " + extra + " (orvoconv writes one output).").c_str(), 1);
        return kExitUsage;
    }
    const bool planes = is_plane_output(o.output);
    // Y4M and raw frames carry no sound, so any sound switch or /n is refused for them.
    if (planes && (o.sound.any || o.track_given)) {
        StatusMessage("The sound switches (/n /r /b /c /j /k /l /g /m) are for .wav and .avi outputs.", 1);
        return kExitUsage;
    }
    if (planes && quality != 0) {
        StatusMessage("Switch /p (Motion JPEG) is for .avi outputs.", 1);
        return kExitUsage;
    }
    // The duplicate check is skipped for standard input.
    if (o.input != "-" && !CheckForDup(o.input.c_str(), o.output.c_str())) return kExitFailure;
    // The compressor replaces this process, before any status window is opened.
    if (has_extension(o.output, ".orv")) return run_compressor(argc, argv);
    StatusOpen("Orvo Converter", (o.input + " -> " + o.output).c_str(), nullptr);
    std::string summary;
    const int code =
        planes ? convert_to_planes(o, line.owner, summary) : convert_movie(o, line.owner, summary);
    // The summary is printed only after the status is closed, so it stays on the terminal.
    StatusClose(line.owner != 0 ? 1 : 0);
    if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
    return code;
}

}  // namespace fw::orvoconv
