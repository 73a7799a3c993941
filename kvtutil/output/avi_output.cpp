// AVI output: frames become uncompressed DIBs or Motion JPEG pictures, and
// PCM sound is interleaved in the amounts OGFilePutSoundAmount asks for.
#include <algorithm>
#include <cstring>

#include "output_record.h"
#include "still/still_encode.h"

namespace fw::output {

namespace {

// Bits per row are rounded up to a whole 32-bit word. For example, 24 bits at width 5 gives (120 +
// 31) / 32 × 4 = 16 bytes, one of them padding.
uint32_t dib_row_bytes(uint32_t bits, uint32_t width) { return ((bits * width + 31) / 32) * 4; }

// Bottom-up rows padded to 4 bytes: 0x00RRGGBB pixels become blue, green,
// red; 8-bit rows are copied.
void to_dib(OutputWriterState& s, const uint8_t* pixels) {
    const OutputWriter& w = s.record;
    const uint32_t row = dib_row_bytes(w.depth, w.width);
    // Zero-filling the buffer gives the row padding its value, because only `width` pixels are
    // written per row.
    s.frame.assign(size_t{row} * w.height, 0);
    for (uint32_t y = 0; y < w.height; ++y) {
        // Input row y lands at row height - 1 - y of the DIB.
        uint8_t* dst = s.frame.data() + size_t{w.height - 1 - y} * row;
        if (w.depth == 8) {
            // For 8-bit input `input_pitch` is in bytes, while the 32-bit branch below multiplies
            // it by 4.
            std::memcpy(dst, pixels + size_t{y} * w.input_pitch, w.width);
            continue;
        }
        const uint8_t* src = pixels + size_t{y} * w.input_pitch * 4;
        for (uint32_t x = 0; x < w.width; ++x, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
}

// A Motion JPEG frame: the picture top row first in blue, green, red.
bool to_jpeg(OutputWriterState& s, const uint8_t* pixels, const uint8_t* palette) {
    const OutputWriter& w = s.record;
    still::Picture p;
    p.width = w.width;
    p.height = w.height;
    p.bits = w.depth;
    p.pixels.resize(size_t{w.width} * w.height * (w.depth / 8));
    if (w.depth == 8) {
        for (uint32_t y = 0; y < w.height; ++y)
            std::memcpy(p.pixels.data() + size_t{y} * w.width, pixels + size_t{y} * w.input_pitch, w.width);
        // Without a palette, `p.palette` keeps whatever `still::Picture` starts with.
        if (palette) std::memcpy(p.palette.data(), palette, 768);
    } else {
        uint8_t* dst = p.pixels.data();
        for (uint32_t y = 0; y < w.height; ++y) {
            const uint8_t* src = pixels + size_t{y} * w.input_pitch * 4;
            for (uint32_t x = 0; x < w.width; ++x, src += 4, dst += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
    }
    // The encoded picture replaces `s.frame`, which `avi_put` then writes as one chunk.
    return still::jpeg_encode(p, s.avi_quality, s.frame);
}

}  // namespace

bool avi_create(OutputWriterState& s, uint32_t flags) {
    OutputWriter& w = s.record;
    if (!may_write(w.name, flags, w.callback)) return false;
    w.kind = OUTPUT_AVI;
    w.avi = 1;
    const AviCodecChoice& choice = avi_codec_choice();
    s.mjpeg = choice.codec == OGFILE_AVI_MJPEG;
    s.avi_quality = choice.quality;
    AviVideoFormat format;
    format.width = w.width;
    format.height = w.height;
    format.bits = w.depth;
    format.mjpeg = s.mjpeg;
    format.rate_num = w.rate_num;
    format.rate_den = w.rate_den;
    // The stream's frame size is that of a DIB. For Motion JPEG this is the 24-bit picture the
    // decoder gives back.
    format.frame_bytes = dib_row_bytes(s.mjpeg ? 24 : w.depth, w.width) * w.height;
    // Codec values ordered after MJPEG are reported as errors, and the file is not created in that
    // case.
    if (choice.codec > OGFILE_AVI_MJPEG || !s.avi.create(w.name, format, choice.riff_limit)) {
        report(w, "Error creating the output AVI file.", MESSAGE_ERROR);
        return false;
    }
    return true;
}

void avi_put(OutputWriterState& s, const uint8_t* pixels, const uint8_t* palette) {
    OutputWriter& w = s.record;
    bool ok;
    if (s.mjpeg) {
        ok = to_jpeg(s, pixels, palette) && s.avi.put_frame(s.frame);
    } else {
        to_dib(s, pixels);
        // Entry k gets red = green = blue = k, because i / 3 is k for i from 3k to 3k + 2. 8-bit
        // frames without a palette get this grey ramp.
        static constexpr std::array<uint8_t, 768> kGrey = [] {
            std::array<uint8_t, 768> g{};
            for (size_t i = 0; i < 768; ++i) g[i] = static_cast<uint8_t>(i / 3);
            return g;
        }();
        ok = w.depth == 8
                 ? s.avi.put_frame(s.frame, palette ? std::span<const uint8_t, 768>(palette, 768) : kGrey)
                 : s.avi.put_frame(s.frame);
    }
    // A failed frame still advances the frame number, so the count matches the frames submitted.
    if (!ok) w.error = 1;
    ++w.frame_number;
    w.bytes_written = s.avi.size();
}

}  // namespace fw::output

FW_API uint32_t OGFilePutSoundAmount(OutputWriter* writer, uint32_t rate, uint32_t bits,
                                     uint32_t channels) FW_NOEXCEPT try {
    // Returns 0 for anything but an AVI writer, and for an invalid format on the first call.
    if (!writer || writer->kind != OUTPUT_AVI) return 0;
    OutputWriterState& s = *writer->state;
    OutputWriter& w = *writer;
    // The first call fixes the sound format. Later calls keep it, whatever they pass.
    if (!s.avi.has_sound()) {
        if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate == 0 || rate > 65535) {
            fw::output::report(w, "Error creating the output sound track.", MESSAGE_ERROR);
            return 0;
        }
        s.sound = {rate, bits, channels};
        // About three-quarters of a second of samples, rounded up to a multiple of 4. At 44100 Hz:
        // 33075 + 3 = 33078, and & ~3 gives 33076.
        const uint32_t preload_samples = (rate * 3 / 4 + 3) & ~3u;
        s.avi.add_sound(s.sound, preload_samples);
        const uint32_t block = s.sound.block_align();
        w.sound_preload_bytes = preload_samples * block;
        // The whole movie's sound: frame_count × rate_den / rate_num seconds at the track's byte
        // rate. It is cut to whole blocks and to the largest whole number of blocks that fits in
        // 32 bits.
        const uint64_t total = uint64_t{w.rate_den} * w.frame_count * s.sound.bytes_per_second() / w.rate_num;
        w.sound_bytes_total =
            static_cast<uint32_t>(std::min<uint64_t>(total / block * block, 0xFFFFFFFFu / block * block));
        w.sound_bytes_allowed = w.sound_bytes_total;
    }
    // Sound due by the end of the next frame: the preload plus one frame's
    // worth per submission so far, in whole sample blocks (a part of a block
    // would shift every later sample of a stereo or 16-bit track).
    const uint32_t block = s.sound.block_align();
    // Sound time covered by the frames submitted so far. For example, 4000 bytes per second at
    // 25/1 after 3 submissions gives 4000 × 3 × 1 / 25 = 480.
    const uint64_t timed =
        uint64_t{s.sound.bytes_per_second()} * w.sound_submissions * w.rate_den / w.rate_num;
    const uint64_t due_total = timed / block * block + w.sound_preload_bytes;
    // A writer already ahead of schedule is asked for nothing.
    const uint64_t due = due_total > w.sound_bytes_written ? due_total - w.sound_bytes_written : 0;
    // The answer never exceeds what remains of the movie's total.
    return static_cast<uint32_t>(std::min<uint64_t>(w.sound_bytes_allowed, due));
} catch (...) {
    return 0;
}

FW_API void OGFilePutSound(OutputWriter* writer, const void* data, uint32_t byte_count) FW_NOEXCEPT try {
    if (!writer || writer->kind != OUTPUT_AVI) return;
    OutputWriterState& s = *writer->state;
    OutputWriter& w = *writer;
    // The submission is counted before any check, so the sound schedule advances one frame even
    // when this call fails.
    ++w.sound_submissions;
    if (!s.avi.has_sound() || (byte_count && !data)) {
        w.error = 1;
        return;
    }
    const uint32_t block = s.sound.block_align();
    // A trailing part of a block is not written. It still counts against the written and allowed
    // totals below.
    const uint32_t whole = byte_count / block * block;
    // An empty submission only counts as a frame's turn: no empty chunk is written.
    if (whole && !s.avi.put_sound({static_cast<const uint8_t*>(data), whole})) w.error = 1;
    // `sound_position` advances in sample blocks, not bytes.
    w.sound_position += whole / block;
    w.sound_bytes_written += byte_count;
    w.sound_bytes_allowed -= std::min(w.sound_bytes_allowed, byte_count);
    w.bytes_written = s.avi.size();
} catch (...) {
    if (writer) writer->error = 1;
}
