// SSE4.1 filter kernels (filled in below).
#include "filter_kernels.h"

namespace fw::input::filters {
void filter_kernels_sse41(FilterKernels&) {}
}  // namespace fw::input::filters
