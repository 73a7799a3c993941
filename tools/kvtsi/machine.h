// Facts about the machine: processor model, SIMD levels, cores, memory.
#pragma once

#include <cstdint>
#include <string>

namespace fw::kvtsi {

struct Machine {
    std::string model;       // "model name" of /proc/cpuinfo ("unknown" without one)
    uint32_t detected = 0;   // the processor's flag word (common/cpu)
    uint32_t in_effect = 0;  // within FW_CPU_MASK
    unsigned logical_cores = 0;
    unsigned usable_cores = 0;  // the CPUs this process may run on
    uint64_t memory_bytes = 0;
    uint64_t available_bytes = 0;
};

Machine read_machine();

// "sse41 avx2 full-width-256" style list of flag names ("none" for 0).
std::string flag_names(uint32_t flags);

}  // namespace fw::kvtsi
