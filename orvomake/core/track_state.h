// State the session keeps per sound track: the caller's descriptor, the
// track's entries of the file's track tables, and the bookkeeping of the audio
// interleaving and of the audio compression estimate.
#pragma once

#include <cstdint>

#include "common/audio/encoder.h"
#include "common/format/orvo_format.h"
#include "orvomake.h"

namespace fw {

struct TrackState {
    OrvoMakeTrack desc{};         // as handed to OrvoMake
    OrvoTrackTables table{};      // maximum decoded size, format word, identifier
    uint32_t three_quarters = 0;  // decoded bytes of 0.75 s
    uint32_t bytes_per_second = 0;
    uint64_t remaining = 0;          // decoded bytes still to produce over the file
    uint64_t produced = 0;           // decoded bytes produced so far
    uint32_t level = 0;              // quality mod 100
    AudioEncoderPtr encoder;         // the track's audio encoder
    uint64_t delivered_bytes = 45;   // source bytes delivered (estimate seed)
    uint64_t compressed_bytes = 10;  // compressed bytes produced (estimate seed)
};

}  // namespace fw
