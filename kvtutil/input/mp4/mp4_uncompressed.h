// Decoders of the QuickTime/MP4 picture kinds stored whole in each sample:
// uncompressed RGB and 4:2:2, and PNG.
#pragma once

#include <memory>

#include "../avi/video_frames.h"
#include "mp4_file.h"

namespace fw::mp4 {

// Null when the track's kind is none of these, or an indexed track carries no
// colour table.
std::unique_ptr<fw::avi::VideoDecoder> make_uncompressed_decoder(const Track& t);

}  // namespace fw::mp4
