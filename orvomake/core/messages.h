// Texts the encoder session shows the user (callback kind 2) and its progress
// text.
#pragma once

namespace fw {

extern const char kMsgTempFile[];
extern const char kMsgOutOfMemory[];
extern const char kMsgRename[];
extern const char kMsgBadTrack[];      // a track descriptor that cannot be written
extern const char kMsgSoundTooLong[];  // frame rate numerator, denominator
extern const char kMsgFrameFailed[];   // 1-based frame number
extern const char kMsgAborted[];       // 1-based frame number
extern const char kMsgWriteFailed[];
extern const char kProgressCompressing[];

}  // namespace fw
