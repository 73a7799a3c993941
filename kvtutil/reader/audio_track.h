// Record of an open sound track of the Orvo reader.
#pragma once

#include <cstdint>

#include "kvt_audio.h"
#include "kvt_reader.h"
#include "kvtutil/reader/reader_record.h"

namespace fw {

struct TrackRecord {
    OrvoAudioTrack pub;  // must stay first: callers see it as the OrvoAudioTrack
    OrvoReaderRecord* reader;
    OrvoAudioDecoder* decoder;
    uint32_t index;
};

}  // namespace fw
