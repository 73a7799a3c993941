// Texts the encoder session shows the user (callback kind 2) and its progress
// text.
#pragma once

namespace fw {

extern const char kMsgTempFile[];
extern const char kMsgOutOfMemory[];
extern const char kMsgOverwriteFormat[];  // output name, temporary name
extern const char kMsgRename[];
extern const char kMsgBadTrack[];  // a track descriptor that cannot be written
extern const char kProgressCompressing[];

}  // namespace fw
