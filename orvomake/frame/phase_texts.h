// Progress texts of the phases of one frame, indexed by plane (Y, Cr, Cb,
// alpha).
#pragma once

namespace fw {

extern const char* const kPhaseAnalyse[4];      // 8 x 8 analysis of a plane
extern const char* const kPhaseAnalyseHigh[4];  // 16 x 16 analysis (Cb has none of its own)
extern const char kPhaseAllocate[];
extern const char kPhaseMerge[];
extern const char* const kPhaseEncode[4];  // writing a plane

}  // namespace fw
