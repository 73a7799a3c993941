// Texts the track mixer shows the user (callback kind 2). The overwrite,
// rename and out-of-memory texts are the encoder session's own
// (orvomake/core/messages.h).
#pragma once

namespace fw {

extern const char kMixMsgOpenInput[];
extern const char kMixMsgNotOrvo[];
extern const char kMixMsgTempFile[];
extern const char kMixMsgDamaged[];
extern const char kMixMsgWrite[];
extern const char kMixMsgBadTrack[];
extern const char kMixMsgBadRate[];  // frame rate numerator, denominator

}  // namespace fw
