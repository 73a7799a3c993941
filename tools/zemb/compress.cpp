// The zemb run: frames read through a frame source into memory, palettes
// planned, sound compressed chunk by chunk, then the movie encoded to the
// data rate and published under its name.
#include "compress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/format/publish_file.h"
#include "handles.h"
#include "kvt_input.h"
#include "kvt_status.h"
#include "kvt_zembra.h"
#include "kvtutil/output/zembra/movie_encoder.h"
#include "kvtutil/output/zembra/scene_palettes.h"
#include "zembra_sound.h"

namespace fw::zemb {
namespace {

constexpr const char* kCaption = "Zembra Compressor";
// Used as the end frame when no /e was given (s.end 0).
constexpr uint32_t kLastFrame = 16777215;
// Frames are held in memory (R, G, B per pixel) while the rate is searched.
constexpr uint64_t kMaxFrameBytes = 4ull << 30;

// Set by the signal handler and by the status window's cancel button respectively;
// cancel_requested() polls both between steps of the work.
volatile std::sig_atomic_t g_signalled = 0;
volatile std::sig_atomic_t g_status_cancel = 0;

// The first signal only raises the flag so the run stops at its next check. A second one restores
// the default action and raises the signal again, ending the process at once.
extern "C" void on_signal(int sig) {
    if (g_signalled) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_signalled = 1;
}
void on_status_cancel() { g_status_cancel = 1; }
bool cancel_requested() { return g_signalled || g_status_cancel; }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void error_message(const std::string& text) { StatusMessage(text.c_str(), 1); }
void notice(const std::string& text) { StatusMessage(text.c_str(), 0); }

// Callback for the frame source. "Reading frame" texts are dropped because read_clip() shows its
// own progress. Returning 1 asks the source to stop.
uint8_t source_message(const char* text, uint32_t kind) {
    const std::string t = text ? text : "";
    if (kind == MESSAGE_ERROR) {
        error_message(t);
    } else if (kind == MESSAGE_WARNING) {
        notice(t);
    } else if (!t.starts_with("Reading frame ")) {
        StatusSet(t.c_str());
    }
    return cancel_requested() ? 1 : 0;
}

// 201 becomes 204; 204 stays 204.
uint32_t round_up4(uint32_t v) { return (v + 3) & ~3u; }

struct Clip {
    uint32_t width = 0, height = 0;       // coded: multiples of 4
    uint32_t rate_num = 0, rate_den = 1;  // frames per second
    bool has_sound = false;
    std::vector<std::vector<uint8_t>> frames;  // R, G, B per pixel
    zembra::PalettePlan plan;                  // set here when the frame source made the palettes
};

// One delivered frame as R, G, B, the right and bottom edges repeated up to
// the coded size.
std::vector<uint8_t> to_rgb(const FrameSource& fs, const Clip& clip) {
    std::vector<uint8_t> rgb(size_t{clip.width} * clip.height * 3);
    for (uint32_t y = 0; y < clip.height; ++y) {
        const uint8_t* row = fs.output + size_t{std::min(y, fs.output_height - 1)} * fs.output_pitch;
        for (uint32_t x = 0; x < clip.width; ++x) {
            const uint32_t sx = std::min(x, fs.output_width - 1);
            uint8_t* out = &rgb[(size_t{y} * clip.width + x) * 3];
            if (fs.true_colour) {
                out[0] = row[sx * 4 + 2], out[1] = row[sx * 4 + 1], out[2] = row[sx * 4];
            } else {
                const uint8_t* c = &fs.output_palette[row[sx] * 3];
                out[0] = c[0], out[1] = c[1], out[2] = c[2];
            }
        }
    }
    return rgb;
}

zembra::Palette rounded_palette(const uint8_t* palette) {
    std::vector<uint64_t> unused;
    zembra::Palette p{};
    for (uint32_t i = 0; i < 768; ++i) {
        // The 6-bit entry whose expansion is nearest.
        const uint32_t v = palette[i];
        // The first guess v >> 2 is compared with the next level up, which wins only when strictly
        // nearer, so ties keep the lower level.
        uint32_t e = v >> 2;
        if (e < 63 && std::abs(static_cast<int>(zembra::expand_colour6(e + 1)) - static_cast<int>(v)) <
                          std::abs(static_cast<int>(zembra::expand_colour6(e)) - static_cast<int>(v)))
            ++e;
        p[i] = zembra::expand_colour6(e);
    }
    return p;
}

bool read_clip(const Options& o, Clip& clip) {
    const SourceSwitches& s = o.source;
    uint32_t flags = s.flags & ~GFILE_PALETTE_MASK;
    // With source palettes, the mode given on the line is kept, or 2 when none was given;
    // otherwise the palette mode bits stay cleared.
    if (o.source_palettes) flags |= (s.flags & GFILE_PALETTE_MASK) ? (s.flags & GFILE_PALETTE_MASK) : 2u;
    if (o.picture) flags |= GFILE_HALVE_HEIGHT;
    tools::SourceHandle source(GFileOpen(
        o.input.c_str(), flags, s.force_num, s.force_den, s.adjust_num, s.adjust_den, s.scale_width,
        s.scale_height, s.crop_x, s.crop_y, s.crop_width, s.crop_height, s.start, s.end ? s.end : kLastFrame,
        s.palette_interval, s.palette_first, s.palette_count, s.palette_rotation, s.system_colours,
        s.halftone, s.palette_file, "Reading", source_message));
    // The handle closes the frame source on every return from this function.
    if (!source) return false;  // it said why
    FrameSource& fs = *source;
    if (fs.output_width == 0 || fs.output_height == 0 || fs.output_frame_count == 0) {
        error_message(o.input + ": the input has no frames to compress.");
        return false;
    }
    clip.width = round_up4(fs.output_width);
    clip.height = round_up4(fs.output_height);
    clip.rate_num = fs.adjust_num;
    clip.rate_den = fs.adjust_den ? fs.adjust_den : 1;
    clip.has_sound = fs.has_sound != 0;
    // At 320 x 240 each frame needs 230400 bytes, so about 18641 frames fit in the 4 GB limit.
    const uint64_t need = uint64_t{clip.width} * clip.height * 3 * fs.output_frame_count;
    if (need > kMaxFrameBytes) {
        error_message("The clip is too long to compress at once: " + std::to_string(fs.output_frame_count) +
                      " frames of " + std::to_string(clip.width) + " x " + std::to_string(clip.height) +
                      " need " + std::to_string(need >> 20) +
                      " MB of memory. Compress a part of it with /s and /e.");
        return false;
    }
    for (uint32_t k = 0; k < fs.output_frame_count; ++k) {
        StatusProgress(
            ("Reading frame " + std::to_string(k + 1) + " of " + std::to_string(fs.output_frame_count))
                .c_str(),
            k, fs.output_frame_count);
        // Cancelling is checked before each read, and a read error is only reported when no cancel
        // caused it.
        if (cancel_requested() ||
            !GFileGet(&fs, s.denoise, s.smooth, s.contrast, s.brightness, s.gamma, s.black_clamp)) {
            if (!cancel_requested())
                error_message(o.input + ": frame " + std::to_string(k + 1) + " can't be read.");
            return false;
        }
        // Each frame is converted and copied at once, so clip.frames holds its own data for every
        // frame.
        clip.frames.push_back(to_rgb(fs, clip));
        if (o.source_palettes) {
            // Frame 0 always starts a palette. With new palettes at frames 0 and 5, frames 0 to 4
            // map to scene 0 and frames from 5 on map to scene 1.
            if (k == 0 || fs.new_palette) clip.plan.palettes.push_back(rounded_palette(fs.output_palette));
            fs.new_palette = 0;
            clip.plan.scene_of_frame.push_back(static_cast<uint32_t>(clip.plan.palettes.size() - 1));
        }
    }
    return true;
}

// Frames a player may start from: the first, every /k frames, and those
// where /j percent of the 4 x 4 blocks changed (mean absolute difference of
// brightness above 12).
std::vector<uint8_t> key_frames(const Options& o, const Clip& clip) {
    std::vector<uint8_t> keys(clip.frames.size(), 0);
    const uint32_t per_row = clip.width / 4, blocks = per_row * (clip.height / 4);
    auto luma = [&](const std::vector<uint8_t>& f, size_t p) {
        // Brightness weights green 4, red 2, blue 1, out of 7.
        return (2 * f[p * 3] + 4 * f[p * 3 + 1] + f[p * 3 + 2]) / 7;
    };
    for (size_t k = 0; k < keys.size(); ++k) {
        keys[k] = k == 0 || (o.key_interval && k % o.key_interval == 0);
        if (keys[k] || !o.change_percent) continue;
        uint32_t changed = 0;
        for (uint32_t b = 0; b < blocks; ++b) {
            int32_t sum = 0;
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    const size_t p = size_t{b / per_row * 4 + y} * clip.width + b % per_row * 4 + x;
                    sum += std::abs(luma(clip.frames[k], p) - luma(clip.frames[k - 1], p));
                }
            // A sum above 192 over the 16 pixels is a mean difference above 12.
            if (sum > 12 * 16) ++changed;
        }
        // Integer comparison without division: with 1200 blocks, /j25 needs at least 300 changed
        // blocks.
        keys[k] = uint64_t{changed} * 100 >= uint64_t{o.change_percent} * blocks;
    }
    return keys;
}

// The input's sound, one compressed chunk per frame. False after an error
// (reported); true with no track when the input has no sound or /l-1.
bool compress_sound(const Options& o, const Clip& clip, zembra::EncoderSettings& settings) {
    if (o.level < 0) return true;
    if (!clip.has_sound) {
        if (o.sound_rate || o.sound_bits || o.sound_channels)
            notice("The input has no sound: /r, /b and /c have nothing to convert.");
        return true;
    }
    tools::ZembraSoundRequest request;
    request.name = o.input;
    request.level = o.level;
    request.rate = o.sound_rate;
    request.bits = o.sound_bits;
    request.channels = o.sound_channels;
    // /s counts from 1, so /s31 at 30 fps starts the sound at 30 * 1000 / 30 = 1000 ms.
    if (o.source.start > 1)
        request.start_ms =
            static_cast<int32_t>(uint64_t{o.source.start - 1} * 1000 * clip.rate_den / clip.rate_num);
    request.frames = static_cast<uint32_t>(clip.frames.size());
    request.rate_num = clip.rate_num;
    request.rate_den = clip.rate_den;
    request.callback = source_message;
    tools::ZembraSound sound;
    const std::string why = tools::compress_zembra_sound(request, sound);
    if (!why.empty()) {
        error_message(why);
        return false;
    }
    if (sound.delta_instead)
        notice("The transform codec needs 16-bit sound at 16000 Hz or more; the sound is delta coded.");
    settings.sound_track = sound.track_word;
    settings.sound.assign(sound.chunks.size(), {});
    for (size_t k = 0; k < sound.chunks.size(); ++k) {
        // The first 4 bytes of each chunk are dropped, and chunks of 4 bytes or fewer stay empty;
        // sound_bytes() adds the 4 back for each non-empty chunk.
        if (sound.chunks[k].size() > 4)
            settings.sound[k].assign(sound.chunks[k].begin() + 4, sound.chunks[k].end());
    }
    return true;
}

uint64_t sound_bytes(const zembra::EncoderSettings& s) {
    uint64_t total = 0;
    for (const auto& chunk : s.sound) total += chunk.empty() ? 0 : chunk.size() + 4;
    return total;
}

// Bytes per second of the data rate switch: above 200 as given, else a
// percentage of the uncompressed 24-bit rate.
double bytes_per_second(const Options& o, const Clip& clip) {
    const double fps = static_cast<double>(clip.rate_num) / clip.rate_den;
    if (o.data_rate > 200) return static_cast<double>(o.data_rate);
    return static_cast<double>(clip.width) * clip.height * 3 * fps * static_cast<double>(o.data_rate) / 100.0;
}

// /n0 asks for lossless coding with no byte target. Otherwise the target is the rate over the
// clip's length. A peak up to 10 multiplies one frame's share: the default 3 at 345600 bytes/s and
// 15 fps gives 69120 bytes. A larger peak is bytes per second, divided by fps.
void plan_rate(const Options& o, const Clip& clip, zembra::EncoderSettings& s) {
    s.lossless = o.data_rate == 0;
    if (s.lossless) return;
    const double fps = static_cast<double>(clip.rate_num) / clip.rate_den;
    const double rate = bytes_per_second(o, clip);
    const double seconds = static_cast<double>(clip.frames.size()) / fps;
    s.target_bytes = static_cast<uint64_t>(rate * seconds);
    const double peak = static_cast<double>(o.peak_num) / static_cast<double>(o.peak_den);
    s.peak_frame_bytes = static_cast<uint64_t>(peak <= 10.0 ? peak * rate / fps : peak / fps);
}

// 30000/1001 fps gives (100100000 + 15000) / 30000 = 3337 units, stored as -3337. The result is
// clamped to 1 and INT32_MAX, and the reader turns it back into 100000/3337.
int32_t period_code(const Clip& clip) {
    // Units of 10 microseconds, stored negative.
    const uint64_t units = (uint64_t{100000} * clip.rate_den + clip.rate_num / 2) / clip.rate_num;
    return -static_cast<int32_t>(std::min<uint64_t>(std::max<uint64_t>(units, 1), INT32_MAX));
}

// Run before the clip is read, so an unusable output is found before the long read. An existing
// file needs /o or a yes answer.
bool output_allowed(const Options& o) {
    const std::string inputs[] = {o.input};
    const PublishResult usable = PublishFile::Check(o.output, OutputUse::kSeekable, {inputs, {}});
    if (!usable) {
        error_message(PublishErrorText(usable, o.output));
        return false;
    }
    struct stat st {};
    if (::stat(o.output.c_str(), &st) == 0 && !o.overwrite) {
        const std::string question =
            "The file '" + o.output + "' already exists. Do you want to overwrite it?";
        if (!StatusAsk(question.c_str(), 1)) {
            error_message(o.output + " exists; not overwritten (use /o).");
            return false;
        }
    }
    return true;
}

// Steps run in order. Checking for a zero rate must come before period_code() and plan_rate(),
// which divide by it. The sound is compressed before plan_rate() so its size can be set against
// the target.
int run(const Options& o) {
    for (const std::string& w : o.warnings) notice(w);
    if (!output_allowed(o)) return kExitFailure;
    Clip clip;
    if (!read_clip(o, clip)) return cancel_requested() ? kExitCancelled : kExitFailure;
    if (clip.rate_num == 0) {
        error_message(o.input + ": the input has no frame rate; give one with /f.");
        return kExitFailure;
    }
    zembra::EncoderSettings settings;
    settings.width = clip.width;
    settings.height = clip.height;
    settings.period = period_code(clip);
    settings.picture_flags = o.picture == 1 ? ZEMB_INTERLACED : o.picture == 2 ? ZEMB_DOUBLED : 0;
    settings.key_frames = key_frames(o, clip);
    if (!o.source_palettes) {
        StatusSet("Choosing palettes...");
        zembra::SceneRule rule;
        // Intervals of 65536 or more are passed on as 0.
        rule.interval = o.source.palette_interval < 65536 ? o.source.palette_interval : 0;
        clip.plan = zembra::plan_palettes(clip.frames, clip.width * clip.height, rule);
    }
    if (!compress_sound(o, clip, settings)) return cancel_requested() ? kExitCancelled : kExitFailure;
    plan_rate(o, clip, settings);
    const uint64_t sound = sound_bytes(settings);
    // When the sound alone is at least as big as the target, the target becomes 1 rather than 0,
    // so the movie is not treated as lossless.
    if (settings.target_bytes)
        settings.target_bytes = settings.target_bytes > sound ? settings.target_bytes : 1;

    const std::string inputs[] = {o.input};
    PublishFile publish;
    // The movie is written to the publisher's temporary file; Commit() puts it under its name and
    // Abandon() discards it.
    const PublishResult opened = publish.Open(o.output, OutputUse::kSeekable, {inputs, {}});
    if (!opened) {
        error_message(PublishErrorText(opened, o.output));
        return kExitFailure;
    }
    zembra::EncodedMovie movie;
    std::string error;
    // Returning false stops the encoder when a cancel was requested.
    const auto progress = [](const std::string& text, uint32_t done, uint32_t total) {
        StatusProgress(text.c_str(), done, total);
        return !cancel_requested();
    };
    if (!zembra::encode_movie(clip.frames, clip.plan, settings, publish.temp(), progress, movie, error)) {
        publish.Abandon();
        if (cancel_requested()) return kExitCancelled;
        error_message(error);
        return kExitFailure;
    }
    const PublishResult committed = publish.Commit();
    if (!committed) {
        error_message(PublishErrorText(committed, o.output));
        return kExitFailure;
    }
    // The file is kept even when the target was missed; only a notice is given.
    if (!movie.rate_reached)
        notice("The data rate can't be reached: the smallest file zemb can make is " +
               std::to_string(movie.bytes) + " bytes.");
    const std::string summary = o.output + ": " + std::to_string(clip.frames.size()) + " frames, " +
                                std::to_string(clip.width) + " x " + std::to_string(clip.height) + ", " +
                                std::to_string(clip.plan.palettes.size()) + " palettes, " +
                                std::to_string(movie.bytes) + " bytes (sound " + std::to_string(sound) + ")";
    StatusSet(summary.c_str());
    std::printf("%s\n", summary.c_str());
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace

// The handlers are installed before anything else, so a signal at any point is seen. Standard
// output is refused because the output must be seekable. The status window lives until the run
// returns.
int compress(const Options& options, intptr_t owner) {
    install_signal_handlers();
    if (options.output == "-") {
        error_message("Zembra files can't be written to standard output: give a file name.");
        return kExitUsage;
    }
    const tools::StatusWindow window(kCaption, (options.input + " -> " + options.output).c_str(),
                                     on_status_cancel, owner != 0 ? 1 : 0);
    return run(options);
}

}  // namespace fw::zemb
