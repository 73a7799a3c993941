// KVTFile throughput: bit fields written and read through the buffer (bits/s),
// typed byte calls and block transfers (bytes/s).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kvt_file.h"

namespace {

// 65536 fields per iteration.
constexpr uint32_t kFields = 1u << 16;
constexpr int32_t kBuffer = 64000;

// The process id in the name keeps concurrent runs from sharing a file.
std::string bench_path(const char* what) {
    return (std::filesystem::temp_directory_path() /
            ("fw_bench_" + std::string(what) + "_" + std::to_string(::getpid())))
        .string();
}

std::vector<uint32_t> random_values(size_t n) {
    // A fixed seed gives every run the same values.
    std::mt19937 rng(1);
    std::vector<uint32_t> v(n);
    for (auto& x : v) x = rng();
    return v;
}

// Writes kFields fields of `count` bits per iteration, from the file's start.
void BM_KVTFilePutBits(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    const std::string path = bench_path("putbits");
    KVTFile* f = KVTFileCreate(kBuffer, path.c_str());
    if (!f) {
        state.SkipWithError("cannot create the file");
        return;
    }
    const auto values = random_values(kFields);
    for (auto _ : state) {
        // Rewinding each iteration overwrites the same range, so the file does not grow with the
        // iteration count.
        KVTFileSetPos(f, 0);
        for (uint32_t v : values) KVTFilePutBits(f, v, count);
    }
    KVTFileClose(f);
    std::filesystem::remove(path);
    // Bits per iteration are kFields times count: 851968 for count 13.
    state.counters["bits"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFields * count,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KVTFilePutBits)->Arg(1)->Arg(3)->Arg(7)->Arg(8)->Arg(13)->Arg(16)->Arg(32);

// Reads kFields fields of `count` bits per iteration, from the file's start.
void BM_KVTFileGetBits(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    const std::string path = bench_path("getbits");
    {
        KVTFile* w = KVTFileCreate(kBuffer, path.c_str());
        if (!w) {
            state.SkipWithError("cannot create the file");
            return;
        }
        // 65536 words of 32 bits give enough data to read 65536 fields of any registered width, up
        // to 32 bits.
        for (uint32_t v : random_values(kFields)) KVTFilePut32(w, v);
        KVTFileClose(w);
    }
    KVTFile* f = KVTFileOpen(kBuffer, path.c_str(), KVTFILE_READ);
    uint32_t sum = 0;
    for (auto _ : state) {
        KVTFileSetPos(f, 0);
        // sum accumulates over every iteration and is kept alive after the loop, so the reads
        // cannot be dropped.
        for (uint32_t i = 0; i < kFields; ++i) sum += KVTFileGetBits(f, count);
    }
    benchmark::DoNotOptimize(sum);
    KVTFileClose(f);
    std::filesystem::remove(path);
    state.counters["bits"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFields * count,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KVTFileGetBits)->Arg(1)->Arg(3)->Arg(7)->Arg(8)->Arg(13)->Arg(16)->Arg(32);

// Typed byte calls: KVTFilePut8 then KVTFileGet8 over kFields bytes.
void BM_KVTFileBytes(benchmark::State& state) {
    const std::string path = bench_path("bytes");
    KVTFile* f = KVTFileCreate(kBuffer, path.c_str());
    if (!f) {
        state.SkipWithError("cannot create the file");
        return;
    }
    uint32_t sum = 0;
    for (auto _ : state) {
        KVTFileSetPos(f, 0);
        for (uint32_t i = 0; i < kFields; ++i) KVTFilePut8(f, i);
        KVTFileSetPos(f, 0);
        for (uint32_t i = 0; i < kFields; ++i) sum += KVTFileGet8(f);
    }
    benchmark::DoNotOptimize(sum);
    KVTFileClose(f);
    std::filesystem::remove(path);
    // Doubled because each byte is both written and read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFields * 2);
}
BENCHMARK(BM_KVTFileBytes);

// Block transfers of `block` bytes: 4 MiB written then read back per iteration.
void BM_KVTFileBlocks(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    // 4 MiB is 4194304 bytes. Each registered block size divides it exactly: 1 << 20 gives 4
    // transfers each way, and 16 gives 262144.
    constexpr uint32_t kTotal = 4u << 20;
    const std::string path = bench_path("blocks");
    KVTFile* f = KVTFileCreate(kBuffer, path.c_str());
    if (!f) {
        state.SkipWithError("cannot create the file");
        return;
    }
    // One buffer serves as both the write source and the read target.
    std::vector<uint8_t> data(block, 0x5A);
    for (auto _ : state) {
        KVTFileSetPos(f, 0);
        for (uint32_t done = 0; done < kTotal; done += block) KVTFilePutNB(f, data.data(), block);
        KVTFileSetPos(f, 0);
        for (uint32_t done = 0; done < kTotal; done += block) KVTFileGetNB(f, data.data(), block);
    }
    KVTFileClose(f);
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal * 2);
}
BENCHMARK(BM_KVTFileBlocks)->Arg(16)->Arg(1024)->Arg(1 << 20);

}  // namespace
