// checkasm's driver: the levels, the report and the command line.
//
//   fw_checkasm [--bench] [--seed=N] [pattern]
//
// checks (and with --bench times) every kernel whose "family.kernel" name
// contains `pattern`. The exit status is 0 when every check passed.
#include "tests/checkasm/checkasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/cpu/cpu.h"

namespace checkasm {

// The generator is seeded with the given seed, so two runs with the same --seed feed every kernel
// the same inputs. levels_ keeps the order of fw::kCpuLevels.
Checkasm::Checkasm(bool bench, std::string filter, uint32_t seed)
    : rng_(seed), bench_(bench), filter_(std::move(filter)) {
    const uint32_t detected = fw::cpu_detected_flags();
    for (const fw::CpuLevel& level : fw::kCpuLevels) {
        // Every level above plain that this processor runs in full.
        if (level.mask != 0 && (detected & level.mask) == level.mask)
            levels_.push_back({level.name, level.mask});
    }
}

bool Checkasm::begin(const char* family, const char* kernel, const Level& level, const void* tested,
                     const void* previous) {
    // The filter is matched against "family.kernel" before the level is appended, so a pattern
    // cannot select a single level.
    current_ = std::string(family) + "." + kernel;
    if (!filter_.empty() && current_.find(filter_) == std::string::npos) return false;
    // When a level's table holds the same function as the level below, that function was already
    // checked there.
    if (tested == previous) return false;
    current_ += std::string(" (") + level.name + ")";
    // The per-kernel state is reset here, so fail(), bench() and end() only see the kernel begun
    // last.
    failed_now_ = false;
    failures_now_ = 0;
    bench_line_.clear();
    ++checked_;
    return true;
}

void Checkasm::fail(const char* format, ...) {
    // failed_ counts kernels, not mismatches: only a kernel's first failure increments it.
    if (!failed_now_) ++failed_;
    failed_now_ = true;
    if (++failures_now_ > 5) return;  // the first few mismatches say enough
    std::va_list args;
    va_start(args, format);
    std::fprintf(stderr, "  %s: ", current_.c_str());
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
}

void Checkasm::end() {
    // bench_line_ stays empty unless bench() ran for this kernel and it had not failed.
    std::printf(" - %-40s %-6s%s\n", current_.c_str(), failed_now_ ? "FAILED" : "OK", bench_line_.c_str());
}

void Checkasm::report_bench(double plain_ns, double tested_ns) {
    char line[128];
    // The speed-up is plain over tested, so 100 ns against 25 ns prints x4.00. A tested time of 0
    // prints x0.00 instead of dividing by zero.
    std::snprintf(line, sizeof line, "  plain %9.1f ns, tested %9.1f ns: x%.2f", plain_ns, tested_ns,
                  tested_ns > 0 ? plain_ns / tested_ns : 0.0);
    bench_line_ = line;
}

int Checkasm::finish() {
    // Having nothing to check counts as success, with exit status 0.
    if (checked_ == 0) {
        std::printf("checkasm: nothing to check on this processor (or nothing matched)\n");
        return 0;
    }
    if (failed_) {
        std::printf("checkasm: %d of %d kernels FAILED\n", failed_, checked_);
        return 1;
    }
    std::printf("checkasm: all %d kernels passed\n", checked_);
    return 0;
}

}  // namespace checkasm

int main(int argc, char** argv) {
    bool bench = false;
    uint32_t seed = 20240601;
    std::string filter;
    // Any argument that is not an option replaces the filter, so the last such argument wins.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bench") {
            bench = true;
        } else if (arg.rfind("--seed=", 0) == 0) {
            // strtoul with base 0 also accepts 0x-prefixed hex and 0-prefixed octal seeds.
            seed = static_cast<uint32_t>(std::strtoul(arg.c_str() + 7, nullptr, 0));
        } else if (arg == "--help" || arg == "-h") {
            std::printf("Usage: fw_checkasm [--bench] [--seed=N] [pattern]\n");
            return 0;
        } else {
            filter = arg;
        }
    }
    const uint32_t detected = fw::cpu_detected_flags();
    // Both the detected flags and the flags in effect are printed, but the levels checked come
    // from the detected flags.
    std::printf("checkasm: processor flags 0x%x (%s), flags in effect 0x%x (%s), seed %u\n", detected,
                fw::cpu_level_name(detected), fw::cpu_flags(), fw::cpu_level_name(fw::cpu_flags()), seed);
    checkasm::Checkasm c(bench, filter, seed);
    // All families draw from the one shared generator in this order, so reordering or adding a
    // family changes the inputs of every family after it.
    checkasm::check_plane(c);
    checkasm::check_sad(c);
    checkasm::check_pattern(c);
    checkasm::check_run(c);
    checkasm::check_yuv(c);
    return c.finish();
}
