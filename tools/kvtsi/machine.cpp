// Reading the machine's facts from /proc and the system.
#include "machine.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>

#include "common/cpu/cpu.h"

namespace fw::kvtsi {

namespace {

// Takes the first line starting with "model name" and returns its value after the colon, with
// leading spaces and tabs dropped; an empty value, no such line or an unreadable file give
// "unknown".
std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t first = line.find_first_not_of(" \t", colon + 1);
        return first == std::string::npos ? "unknown" : line.substr(first);
    }
    return "unknown";
}

// A "Name:   123 kB" line of /proc/meminfo in bytes; 0 when missing.
uint64_t meminfo_bytes(const char* name) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t value = 0;
    std::string unit;
    // Each line is read as a key and a number, and getline discards the rest ("kB"); a line whose
    // second field is not a number stops the loop and yields 0. The name must include the colon.
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == name) return value * 1024;
    }
    return 0;
}

}  // namespace

std::string flag_names(uint32_t flags) {
    std::string out;
    // Names are joined by single spaces in this fixed order, and other bits are not named.
    auto add = [&out](const char* n) { out += out.empty() ? n : std::string(" ") + n; };
    if (flags & kCpuSse41) add("sse41");
    if (flags & kCpuAvx2) add("avx2");
    if (flags & kCpuFull256) add("full-width-256");
    return out.empty() ? "none" : out;
}

Machine read_machine() {
    Machine m;
    m.model = cpu_model();
    m.detected = cpu_detected_flags();
    m.in_effect = cpu_flags();
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, and at least one core is then reported.
    m.logical_cores = online > 0 ? static_cast<unsigned>(online) : 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs in this process's affinity mask, falling back to the online count on
    // failure.
    m.usable_cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                                   : m.logical_cores;
    m.memory_bytes = meminfo_bytes("MemTotal:");
    m.available_bytes = meminfo_bytes("MemAvailable:");
    return m;
}

}  // namespace fw::kvtsi
