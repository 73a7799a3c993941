// The reader of movies whose video frames an index finds in the file (AVI and
// QuickTime/MP4): chunks read by index entry and decoded by the stream's kind.
#pragma once

#include <memory>

#include "avi/avi_file.h"
#include "avi/video_frames.h"
#include "source_state.h"

namespace fw::input {

std::unique_ptr<InputReader> make_indexed_video_reader(FilePtr file, fw::avi::Stream video,
                                                       std::unique_ptr<fw::avi::VideoDecoder> decoder,
                                                       const fw::avi::VideoFormat& format, uint32_t sound_per_frame);

}  // namespace fw::input
