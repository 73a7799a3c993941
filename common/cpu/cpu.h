// Processor features and the choice of kernels.
//
// One flag word says what the processor can run; it is detected once, when the
// module is loaded. A mask lowers what the kernels may use: set it with the
// environment variable FW_CPU_MASK before the program starts, or with
// cpu_set_mask. Kernels are chosen per family (dav1d's DSP contexts): a family
// is a table of function pointers, `X_init(table, flags)` fills it for a flag
// word (plain C++ first, then each instruction set the flags allow overwrites
// what it implements), and KernelTables keeps one filled table per flag word,
// made at start-up, so that picking the table in effect is one index.
//
// FW_CPU_MASK takes a level name, which keeps that level and everything below
// it: "plain" (also "c" or "none": no SIMD), "sse41" (also "sse4.1"), "avx2"
// (everything); or a flag word as a number ("0x3"). Anything else is ignored.
//
// Thread safety: every function may be called from any thread. The tables are
// filled before the first call and never change; the mask is one atomic word,
// so a change takes effect for each kernel family at its next lookup. Each
// shared library carries its own copy of this module (and of its mask).
#pragma once

#include <cstdint>

namespace fw {

// Feature flags.
inline constexpr uint32_t kCpuSse41 = 1u << 0;  // SSE4.1
inline constexpr uint32_t kCpuAvx2 = 1u << 1;   // AVX2 (with FMA and BMI2)
inline constexpr uint32_t kCpuFull256 = 1u
                                        << 2;  // 256-bit operations at full width (not first-generation Zen)
inline constexpr uint32_t kCpuAllFlags = kCpuSse41 | kCpuAvx2 | kCpuFull256;
// Number of distinct flag words (every combination of the flags above).
inline constexpr uint32_t kCpuFlagWords = kCpuAllFlags + 1;

// The named levels, lowest first, and the mask each stands for.
struct CpuLevel {
    const char* name;
    uint32_t mask;
};
inline constexpr CpuLevel kCpuLevels[] = {
    {"plain", 0},
    {"sse41", kCpuSse41},
    {"avx2", kCpuAllFlags},
};

// What the processor runs (and the operating system saves), detected once.
uint32_t cpu_detected_flags();

// What the kernels may use: the detected flags within the mask. Cheap enough
// for every kernel lookup.
uint32_t cpu_flags();

// Sets the mask (the flags outside it are not used from now on) and returns
// the previous one. The mask starts as FW_CPU_MASK says, or all flags.
uint32_t cpu_set_mask(uint32_t mask);
uint32_t cpu_mask();

// Reads a level name or a number as a mask; false when it is neither.
bool cpu_parse_mask(const char* text, uint32_t& mask);

// Name of the highest level whose mask `flags` covers ("plain" for none).
const char* cpu_level_name(uint32_t flags);

// One table of a kernel family per flag word, filled at start-up by the
// family's init function with the flag word cut to what the processor runs.
template <typename Table>
class KernelTables {
public:
    using Init = void (*)(Table& table, uint32_t flags);

    explicit KernelTables(Init init) {
        const uint32_t detected = cpu_detected_flags();
        for (uint32_t f = 0; f < kCpuFlagWords; ++f) init(tables_[f], f & detected);
    }
    KernelTables(const KernelTables&) = delete;
    KernelTables& operator=(const KernelTables&) = delete;

    // The table for the flags in effect.
    const Table& current() const { return tables_[cpu_flags()]; }
    // The table for a flag word (cut to what the processor runs).
    const Table& at(uint32_t flags) const { return tables_[flags & cpu_detected_flags() & kCpuAllFlags]; }

private:
    Table tables_[kCpuFlagWords] = {};
};

// The table an `X_kernels_at` accessor gives for SSE4.1, or null when the
// processor lacks it (for tests and benchmarks comparing one set with another).
template <typename Table>
const Table* kernels_if_sse41(const Table& (*at)(uint32_t flags)) {
    return (cpu_detected_flags() & kCpuSse41) ? &at(kCpuSse41) : nullptr;
}

}  // namespace fw
