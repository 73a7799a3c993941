// The private part of an output writer and the helpers its kinds share.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "kvt_output.h"
#include "kvtutil/input/still/still_codec.h"

// The private part of the OutputWriter record (declared in the public
// header); the record itself lives inside it.
struct OutputWriterState {
    OutputWriter record{};
    // Stills: names are prefix + number (digits wide, 0 = no number) + extension.
    std::string still_prefix, still_extension;
    int still_digits = 0;
    fw::still::Picture picture;
    // AVI.
    fw::output::AviWriter avi;
    bool mjpeg = false;
    int avi_quality = 90;
    std::vector<uint8_t> frame;  // the frame as stored (bottom-up DIB, JPEG, or a packed flic picture)
    fw::output::PcmFormat sound{};
};

namespace fw::output {

void report(const OutputWriter& w, const char* text, uint32_t kind);
// Asks before replacing an existing output (unless the flags say overwrite);
// false after a refusal, which is reported as a cancel.
bool may_write(const char* name, uint32_t flags, MessageCallback callback);

// Per kind: creation (false: reported and failed) and one frame.
bool still_create(OutputWriterState& s, const std::string& name, const std::string& upper_ext,
                  uint32_t flags);
void still_put(OutputWriterState& s, const uint8_t* pixels, const uint8_t* palette);
bool avi_create(OutputWriterState& s, uint32_t flags);
void avi_put(OutputWriterState& s, const uint8_t* pixels, const uint8_t* palette);

// The codec choice of OGFileSetAVICodec.
struct AviCodecChoice {
    uint32_t codec = OGFILE_AVI_UNCOMPRESSED;
    int quality = 90;
    uint64_t riff_limit = AviWriter::kRiffLimit;  // smaller in tests, to reach the AVIX segments
};
AviCodecChoice& avi_codec_choice();

}  // namespace fw::output
