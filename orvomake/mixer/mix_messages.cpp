// Texts of the track mixer.
#include "orvomake/mixer/mix_messages.h"

namespace fw {

const char kMixMsgOpenInput[] = "Couldn't open input Orvo file.";
const char kMixMsgNotOrvo[] = "Input file isn't a Orvo file.";
// The line breaks and indented items make the text show as a short list.
const char kMixMsgTempFile[] =
    "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n"
    "  1) mixing to a read-only drive (like a CD-ROM),\n"
    "  2) mixing to a drive that is full (out of disk space), or\n"
    "  3) mixing multiple files to the same Orvo output filename.";
const char kMixMsgDamaged[] = "The input Orvo file is damaged.";
const char kMixMsgWrite[] = "Couldn't write the output Orvo file.";
const char kMixMsgBadTrack[] = "A new sound track needs a sample rate of 1 to 65535 Hz.";
// A printf-style format: both conversions are %u, so two unsigned values are passed, numerator
// first.
const char kMixMsgBadRate[] =
    "The frame rate %u/%u cannot time a sound track: both of its numbers must be above 0.";

}  // namespace fw
