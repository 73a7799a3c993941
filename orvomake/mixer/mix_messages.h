// Texts the track mixer shows the user (callback kind 2).
#pragma once

namespace fw {

extern const char kMixMsgOpenInput[];
extern const char kMixMsgNotOrvo[];
extern const char kMixMsgTempFile[];
extern const char kMixMsgOverwriteFormat[];  // output name, temporary name
extern const char kMixMsgRename[];
extern const char kMixMsgDamaged[];
extern const char kMixMsgWrite[];
extern const char kMixMsgBadTrack[];
extern const char kMixMsgOutOfMemory[];

}  // namespace fw
