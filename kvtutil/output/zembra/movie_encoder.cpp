// Movie encoding passes and the lambda search of the rate control.
#include "kvtutil/output/zembra/movie_encoder.h"

#include <cmath>
#include <fstream>

#include "kvt_zembra.h"
#include "kvtutil/output/zembra/block_choice.h"
#include "kvtutil/zembra/writer/picture_coder.h"

namespace fw::zembra {
namespace {

// Offset in the written file of the table of frame sizes that measure() reads, four bytes per
// frame.
constexpr uint32_t kHeaderBytes = 104;

// One coding pass: the frame specs given to the writer, each frame's picture as the reader shows
// it, and the sizes read back from the written file.
struct Pass {
    std::vector<FrameSpec> frames;
    std::vector<std::vector<uint8_t>> pictures;
    uint64_t bytes = 0;
    std::vector<uint32_t> frame_bytes;
};

// Runs coding passes at a given lambda. It holds references to the frames, plan, settings, path
// and progress, which must outlive it. The per-frame multipliers in scale_ persist across passes.
class Encoder {
public:
    Encoder(std::span<const std::vector<uint8_t>> frames, const PalettePlan& plan, const EncoderSettings& s,
            const std::string& path, const EncodeProgress& progress)
        : frames_(frames), plan_(plan), s_(s), path_(path), progress_(progress) {
        scale_.assign(frames.size(), 1.0);
        spec_.magic4 = true;
        spec_.width = s.width;
        spec_.coded_height = s.height;
        spec_.period = s.period;
        spec_.flags = s.picture_flags;
        spec_.tracks[0] = s.sound_track;
    }

    // One pass at lambda; false when cancelled or not written.
    bool run(double lambda, Pass& pass, std::string& error) {
        ++passes_;
        last_lambda_ = lambda;
        const size_t pixels = size_t{s_.width} * s_.height;
        pass.frames.assign(frames_.size(), {});
        pass.pictures.assign(frames_.size(), {});
        // reconstruction carries the shown picture from frame to frame: choose_blocks reads the
        // previous picture from it for skip blocks and writes this frame's picture back, so frames
        // are coded in order.
        std::vector<uint8_t> reconstruction(pixels, 0), indexed(pixels);
        NearestColour nearest;
        Palette shown{};
        // UINT32_MAX stands for no scene yet, so frame 0 installs its palette. Later frames do so
        // only on a scene change, sending the change from the palette shown so far, which is all
        // zero at first.
        uint32_t scene = UINT32_MAX;
        for (uint32_t k = 0; k < frames_.size(); ++k) {
            if (progress_ && !progress_("Pass " + std::to_string(passes_) + ": coding frame " +
                                            std::to_string(k + 1) + " of " + std::to_string(frames_.size()),
                                        k, static_cast<uint32_t>(frames_.size()))) {
                error = "Cancelled.";
                return false;
            }
            FrameSpec& spec = pass.frames[k];
            if (plan_.scene_of_frame[k] != scene) {
                scene = plan_.scene_of_frame[k];
                const Palette& next = plan_.palettes[scene];
                spec.palette_chunk = palette_chunk(shown, next);
                shown = next;
                nearest.set_palette(shown);
            }
            const std::span<const uint8_t> rgb(frames_[k].data(), pixels * 3);
            map_to_palette(rgb, nearest, indexed);
            ChoiceSettings choice;
            // For example, lambda 32 with a multiplier of 16 from two peak rounds codes this frame
            // at 512.
            choice.lambda = lambda * scale_[k];
            choice.lossless = s_.lossless;
            // No skip blocks on frame 0 or on frames marked in key_frames; frames past the end of
            // key_frames count as unmarked.
            choice.allow_skip = k > 0 && !(k < s_.key_frames.size() && s_.key_frames[k]);
            const FrameChoice chosen =
                choose_blocks({rgb, indexed, s_.width, s_.height}, nearest, choice, costs_, reconstruction);
            if (!code_picture(reconstruction, s_.width, s_.height, true, chosen.runs, spec.picture)) {
                error = "Internal error: a chosen block coding does not fit its block.";
                return false;
            }
            if (k < s_.sound.size() && !s_.sound[k].empty())
                spec.sound[0] = SoundChunk{s_.sound[k], {}, 0, {}};
            pass.pictures[k] = reconstruction;
        }
        // The whole file is written on every pass and read back, so the sizes are the ones
        // actually written.
        if (!write_zembra(path_.c_str(), spec_, pass.frames)) {
            error = "Cannot write " + path_ + ".";
            return false;
        }
        return measure(pass, error);
    }

    std::vector<double>& scale() { return scale_; }
    uint32_t passes() const { return passes_; }
    double last_lambda() const { return last_lambda_; }

private:
    // File size and the frame sizes from the written header.
    bool measure(Pass& pass, std::string& error) {
        // One stream check after the seek to the end covers both a short read of the table and a
        // failed seek; tellg then gives the file size.
        std::ifstream in(path_, std::ios::binary);
        const size_t m = frames_.size();
        std::vector<uint8_t> table(4 * m);
        in.seekg(kHeaderBytes);
        in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size()));
        in.seekg(0, std::ios::end);
        if (!in) {
            error = "Cannot read back " + path_ + ".";
            return false;
        }
        pass.bytes = static_cast<uint64_t>(in.tellg());
        pass.frame_bytes.resize(m);
        // Each entry is a little-endian 32-bit word with its low two bits cleared; for example,
        // bytes 13 02 00 00 give 0x213 = 531, kept as 528.
        for (size_t k = 0; k < m; ++k)
            pass.frame_bytes[k] = (table[4 * k] | table[4 * k + 1] << 8 | table[4 * k + 2] << 16 |
                                   uint32_t{table[4 * k + 3]} << 24) &
                                  ~3u;
        return true;
    }

    std::span<const std::vector<uint8_t>> frames_;
    const PalettePlan& plan_;
    const EncoderSettings& s_;
    const std::string& path_;
    const EncodeProgress& progress_;
    MovieSpec spec_;
    BlockCosts costs_;
    std::vector<double> scale_;
    uint32_t passes_ = 0;
    double last_lambda_ = 0.0;
};

// Lambda search: widen by factors of 4 until the target is bracketed, then
// halve the bracket (geometrically) a few times. The pass kept is the
// largest file at or below the target.
bool search_rate(Encoder& enc, uint64_t target, Pass& best, double& best_lambda, bool& reached,
                 std::string& error) {
    Pass pass;
    double lambda = 32.0;
    double below = 0.0, above = 0.0;  // lambdas known to give sizes at or below / above the target
    reached = false;
    // Called only for passes at or below the target. The first such pass is always kept, and later
    // ones when they give a larger file or use a smaller lambda; reached notes that some pass
    // fitted.
    auto keep = [&](double l) {
        if (!reached || pass.bytes > best.bytes || l < best_lambda) {
            best = std::move(pass);
            best_lambda = l;
        }
        reached = true;
    };
    if (!enc.run(lambda, pass, error)) return false;
    const bool over = pass.bytes > target;
    if (over) {
        above = lambda;
    } else {
        below = lambda;
        keep(lambda);
    }
    // Widening: when over the target, lambda grows by 4 until a pass fits; when under it, lambda
    // shrinks by 4 until one is over. There are at most 10 steps, so lambda goes up to 32 x 4^10 =
    // 33554432.
    for (int i = 0; i < 10 && (over ? below == 0.0 : above == 0.0); ++i) {
        lambda = over ? lambda * 4 : lambda / 4;
        if (!enc.run(lambda, pass, error)) return false;
        if (pass.bytes > target) {
            above = lambda;
            if (!over) break;
        } else {
            below = lambda;
            keep(lambda);
        }
    }
    // Every pass was over the target: best is the last one, from the largest lambda tried, and
    // reached stays false.
    if (below == 0.0) {
        // Even the cheapest codings are too large: keep the smallest file.
        best = std::move(pass);
        best_lambda = lambda;
        return true;
    }
    // Runs only when both sides are known; each step tries the geometric mean, so below 8 and
    // above 32 give 16.
    for (int i = 0; i < 6 && above != 0.0; ++i) {
        if (best.bytes >= target - target / 50) break;  // within 2 % below the target
        lambda = std::sqrt(below * above);
        if (!enc.run(lambda, pass, error)) return false;
        if (pass.bytes > target) {
            above = lambda;
        } else {
            below = lambda;
            keep(lambda);
        }
    }
    return true;
}

}  // namespace

bool encode_movie(std::span<const std::vector<uint8_t>> frames, const PalettePlan& plan,
                  const EncoderSettings& settings, const std::string& path, const EncodeProgress& progress,
                  EncodedMovie& out, std::string& error) {
    if (frames.empty() || plan.scene_of_frame.size() != frames.size()) {
        error = "There are no frames to compress.";
        return false;
    }
    Encoder enc(frames, plan, settings, path, progress);
    Pass best;
    double lambda = 0.0;
    bool reached = true;
    // Lossless or no target: one pass at lambda 0, and lambda stays 0 in the result.
    if (settings.lossless || settings.target_bytes == 0) {
        if (!enc.run(0.0, best, error)) return false;
    } else if (!search_rate(enc, settings.target_bytes, best, lambda, reached, error)) {
        return false;
    }
    // Frames above the peak get a larger lambda of their own.
    for (int round = 0; round < 4 && settings.peak_frame_bytes && !settings.lossless; ++round) {
        bool over = false;
        for (size_t k = 0; k < frames.size(); ++k) {
            if (best.frame_bytes[k] > settings.peak_frame_bytes) {
                enc.scale()[k] *= 4.0;
                over = true;
            }
        }
        if (!over || lambda == 0.0) break;
        if (!enc.run(lambda, best, error)) return false;
    }
    // Lambdas of their own change the shared code trees a little: step the
    // common lambda up until the file fits again.
    for (int step = 0; step < 8 && reached && settings.target_bytes && best.bytes > settings.target_bytes;
         ++step) {
        lambda *= 1.25;
        if (!enc.run(lambda, best, error)) return false;
    }
    // The file on disk is the last pass's: write the kept one again when it
    // is not.
    if (enc.last_lambda() != lambda) {
        Pass check;
        if (!enc.run(lambda, check, error)) return false;
        best = std::move(check);
    }
    out.pictures = std::move(best.pictures);
    out.bytes = best.bytes;
    out.frame_bytes = best.frame_bytes;
    out.lambda = lambda;
    out.passes = enc.passes();
    out.rate_reached = reached;
    return true;
}

}  // namespace fw::zembra
