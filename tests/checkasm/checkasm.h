// checkasm: every kernel of every family at every instruction-set level this
// processor runs, against the family's plain reference (in the manner of
// dav1d's tests/checkasm). Outputs are written into buffers with guard bytes
// on both sides, so a kernel that writes one byte too far fails; a benchmark
// mode (--bench) times each kernel against its reference.
//
// A family's check function walks its kernels with Checkasm::levels(): for each
// level above plain whose table holds a different function than the level
// below, the check runs the plain and the tested kernel on the same random
// inputs and reports a mismatch with Checkasm::fail().
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace checkasm {

// A buffer of `count` elements with guard bytes on both sides. Two buffers
// made with the same seed hold the same bytes (guards included).
template <typename T>
class Guarded {
public:
    static constexpr size_t kGuard = 64;  // bytes on each side

    explicit Guarded(size_t count, uint8_t fill = 0xA5)
        : count_(count), length_(2 * kGuard + count * sizeof(T)), storage_(length_ + 63, fill) {
        // The data starts on a 64-byte boundary, as the grouped allocations do.
        const auto at = reinterpret_cast<uintptr_t>(storage_.data());
        base_ = storage_.data() + ((64 - at % 64) % 64);
    }
    Guarded(const Guarded& other) : Guarded(other.count_) { std::memcpy(base_, other.base_, length_); }
    Guarded& operator=(const Guarded&) = delete;

    T* data() { return reinterpret_cast<T*>(base_ + kGuard); }
    const T* data() const { return reinterpret_cast<const T*>(base_ + kGuard); }
    size_t size() const { return count_; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    // Same contents, guards included.
    bool same_as(const Guarded& other) const {
        return length_ == other.length_ && std::memcmp(base_, other.base_, length_) == 0;
    }
    bool guards_intact(uint8_t fill = 0xA5) const {
        for (size_t i = 0; i < kGuard; ++i)
            if (base_[i] != fill || base_[length_ - 1 - i] != fill) return false;
        return true;
    }

private:
    size_t count_, length_;
    std::vector<uint8_t> storage_;
    uint8_t* base_;
};

struct Level {
    const char* name;
    uint32_t flags;  // the level's flag word (common/cpu/cpu.h)
};

class Checkasm {
public:
    Checkasm(bool bench, std::string filter, uint32_t seed);

    std::mt19937& rng() { return rng_; }
    bool bench() const { return bench_; }

    // Levels above plain that this processor runs, lowest first.
    const std::vector<Level>& levels() const { return levels_; }

    // Starts the check of `family.kernel` at `level`; false when the kernel is
    // filtered out or the table holds the same function as the level below
    // (`tested == previous`), which then needs no check.
    bool begin(const char* family, const char* kernel, const Level& level, const void* tested,
               const void* previous);
    // Reports a mismatch of the kernel being checked (printf-style detail).
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Ends the kernel's check: prints OK or FAILED.
    void end();

    // Benchmark mode: times `plain` and `tested` (each a callable running one
    // call) and prints both and the speed-up.
    template <typename Plain, typename Tested>
    void bench(Plain&& plain, Tested&& tested) {
        if (!bench_ || failed_now_) return;
        const double a = time_per_call(plain), b = time_per_call(tested);
        report_bench(a, b);
    }

    int finish();  // prints the summary; the process exit status

private:
    template <typename F>
    static double time_per_call(F& f) {
        using Clock = std::chrono::steady_clock;
        uint64_t calls = 64;
        for (;;) {
            const auto start = Clock::now();
            for (uint64_t i = 0; i < calls; ++i) f();
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            if (ns > 2e7 || calls >= (1ull << 30)) return ns / static_cast<double>(calls);
            calls *= 4;
        }
    }
    void report_bench(double plain_ns, double tested_ns);

    std::mt19937 rng_;
    bool bench_;
    std::string filter_;
    std::vector<Level> levels_;
    std::string current_;
    std::string bench_line_;
    bool failed_now_ = false;
    int failures_now_ = 0;
    int checked_ = 0;
    int failed_ = 0;
};

// The family checks (one file each).
void check_plane(Checkasm& c);
void check_sad(Checkasm& c);
void check_pattern(Checkasm& c);
void check_run(Checkasm& c);
void check_yuv(Checkasm& c);

// A random number below n.
inline uint32_t rng_range(std::mt19937& rng, uint32_t n) { return static_cast<uint32_t>(rng() % n); }

// Keeps a benchmarked result alive.
template <typename T>
inline void keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace checkasm
