// Number of processors the compression core uses (1 to 32). It starts from the
// processors this process may run on and can be lowered or raised with
// OrvoMakeSetMaxCPUs.
#pragma once

#include <cstdint>

namespace fw {

// The current count; the first use sets it from the system.
int32_t ProcessorCount();

// Processors the system lets this process use, at least 1, at most 32.
int32_t SystemProcessorCount();

}  // namespace fw
