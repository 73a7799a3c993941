// Progress texts of the frame phases.
#include "orvomake/frame/phase_texts.h"

namespace fw {

const char* const kPhaseAnalyse[4] = {"Compressing Y plane", "Compressing Cr plane", "Compressing Cb plane",
                                      "Compressing alpha plane"};
// Cr and Cb are analysed in one phase, reported under Cr.
const char* const kPhaseAnalyseHigh[4] = {"Compressing Y high-plane", "Compressing Cr high-plane", nullptr,
                                          "Compressing alpha high-plane"};
const char kPhaseAllocate[] = "Allocating bandwidth";
const char kPhaseMerge[] = "Merging multi-resolution planes";
const char* const kPhaseEncode[4] = {"Encoding Y plane", "Encoding Cr plane", "Encoding Cb plane",
                                     "Encoding alpha plane"};

}  // namespace fw
