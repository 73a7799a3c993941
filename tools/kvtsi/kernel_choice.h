// Which kernels each family uses: for every kernel family of the suite, the
// instruction-set level whose kernels are in effect (within FW_CPU_MASK).
#pragma once

#include <string>
#include <vector>

namespace fw::kvtsi {

struct KernelChoice {
    const char* family;  // "plane", "yuv", "filters", "sad", "run", "pattern"
    const char* level;   // a name of kCpuLevels
};

std::vector<KernelChoice> kernel_choices();

}  // namespace fw::kvtsi
