// Detection of the processor's features, the mask, and FW_CPU_MASK.
#include "common/cpu/cpu.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace fw {
namespace {

// A word holds this bit until it has been set at start-up.
constexpr uint32_t kUnset = 1u << 31;

std::atomic<uint32_t> g_detected{kUnset};
std::atomic<uint32_t> g_mask{kUnset};
std::atomic<uint32_t> g_flags{kUnset};  // g_detected & g_mask

uint32_t detect() {
    __builtin_cpu_init();
    uint32_t flags = 0;
    if (__builtin_cpu_supports("sse4.1")) flags |= kCpuSse41;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2"))
        flags |= kCpuAvx2;
    // First-generation Zen executes 256-bit operations as two halves: there the
    // 128-bit kernels are the faster ones (see the idct benchmarks).
    if ((flags & kCpuAvx2) && !__builtin_cpu_is("znver1")) flags |= kCpuFull256;
    return flags;
}

uint32_t start_mask() {
    uint32_t mask = kCpuAllFlags;
    if (const char* text = std::getenv("FW_CPU_MASK")) {
        uint32_t parsed = 0;
        if (cpu_parse_mask(text, parsed)) mask = parsed;
    }
    return mask;
}

// Sets a word once: the first value stored wins.
uint32_t set_once(std::atomic<uint32_t>& word, uint32_t value) {
    uint32_t expected = kUnset;
    return word.compare_exchange_strong(expected, value, std::memory_order_relaxed) ? value : expected;
}

// Everything is settled when the module is loaded, before any other thread
// can exist; the lazy paths below only serve callers from other constructors.
[[gnu::constructor]] void cpu_start() { (void)cpu_flags(); }

}  // namespace

uint32_t cpu_detected_flags() {
    const uint32_t flags = g_detected.load(std::memory_order_relaxed);
    return (flags & kUnset) ? set_once(g_detected, detect()) : flags;
}

uint32_t cpu_mask() {
    const uint32_t mask = g_mask.load(std::memory_order_relaxed);
    return (mask & kUnset) ? set_once(g_mask, start_mask()) : mask;
}

uint32_t cpu_flags() {
    const uint32_t flags = g_flags.load(std::memory_order_relaxed);
    if (!(flags & kUnset)) [[likely]]
        return flags;
    return set_once(g_flags, cpu_detected_flags() & cpu_mask());
}

uint32_t cpu_set_mask(uint32_t mask) {
    const uint32_t previous = cpu_mask();
    g_mask.store(mask & kCpuAllFlags, std::memory_order_relaxed);
    g_flags.store(cpu_detected_flags() & mask & kCpuAllFlags, std::memory_order_relaxed);
    return previous;
}

bool cpu_parse_mask(const char* text, uint32_t& mask) {
    if (!text || !*text) return false;
    struct Alias {
        const char* name;
        uint32_t mask;
    };
    static constexpr Alias kAliases[] = {{"c", 0}, {"none", 0}, {"sse4.1", kCpuSse41}, {"all", kCpuAllFlags}};
    for (const CpuLevel& level : kCpuLevels) {
        if (std::strcmp(text, level.name) == 0) {
            mask = level.mask;
            return true;
        }
    }
    for (const Alias& alias : kAliases) {
        if (std::strcmp(text, alias.name) == 0) {
            mask = alias.mask;
            return true;
        }
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (*end != '\0' || value > 0xFFFFFFFFul) return false;
    mask = static_cast<uint32_t>(value) & kCpuAllFlags;
    return true;
}

const char* cpu_level_name(uint32_t flags) {
    const char* name = kCpuLevels[0].name;
    for (const CpuLevel& level : kCpuLevels)
        if ((flags & level.mask) == level.mask) name = level.name;
    return name;
}

}  // namespace fw
