// Texts of the encoder session.
#include "orvomake/core/messages.h"

namespace fw {

// Shown when the output file cannot be created. The numbered lines only suggest possible causes;
// the code does not detect which one applies.
const char kMsgTempFile[] =
    "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n"
    "  1) compressing to a read-only drive (like a CD-ROM),\n"
    "  2) compressing to a drive that is full (out of disk space), or\n"
    "  3) compressing multiple files to the same Orvo output filename.";
const char kMsgOutOfMemory[] = "Out of memory!";
const char kMsgRename[] = "Orvo couldn't rename the temporary file.";
const char kMsgBadTrack[] = "A sound track needs a fill callback and a sample rate of 1 to 65535 Hz.";
// The two %u take the frame rate numerator and denominator, in that order.
const char kMsgSoundTooLong[] =
    "At %u/%u frames per second the movie lasts too long: its sound would not fit in an Orvo file.";
// This text and the next each take one %u, the frame number counted from 1.
const char kMsgFrameFailed[] = "Couldn't compress frame %u, so no Orvo file was written.";
const char kMsgAborted[] = "Compressing was aborted at frame %u, so no Orvo file was written.";
const char kMsgWriteFailed[] = "Couldn't write the output Orvo file.";
const char kProgressCompressing[] = "Compressing";

}  // namespace fw
