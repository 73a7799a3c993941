// AVX2 filter kernels (filled in below).
#include "filter_kernels.h"

namespace fw::input::filters {
void filter_kernels_avx2(FilterKernels&) {}
}  // namespace fw::input::filters
