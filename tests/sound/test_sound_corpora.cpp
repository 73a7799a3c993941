// The sound sources run over the WAVE, Zembra, Orvo and AVI fuzz seeds, their
// prefixes and copies with bytes flipped: whatever the bytes, reads come in
// whole sample frames, never beyond the announced length, and end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/sound_fuzz_one.h"

namespace {

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void replay(const char* corpus, const char* extension) {
    const std::filesystem::path dir =
        std::filesystem::path(FW_TEST_DATA_DIR).parent_path().parent_path() / "fuzz/corpus" / corpus;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto bytes = read_bytes(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        sound_fuzz::fuzz_one(extension, bytes.data(), bytes.size());
        for (size_t cut = 1; cut < bytes.size(); cut += 1 + bytes.size() / 16)
            sound_fuzz::fuzz_one(extension, bytes.data(), cut);
        for (size_t at = 0; at < bytes.size(); at += std::max<size_t>(7, bytes.size() / 48)) {
            auto damaged = bytes;
            damaged[at] ^= 0xA5;
            sound_fuzz::fuzz_one(extension, damaged.data(), damaged.size());
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 1u);
}

TEST(SoundCorpora, WaveSeedsRun) { replay("fuzz_wav_parse", ".wav"); }
TEST(SoundCorpora, ZembraSeedsRun) { replay("fuzz_zembra_reader", ".zmb"); }
TEST(SoundCorpora, OrvoSeedsRun) { replay("fuzz_orvo_reader", ".orv"); }
TEST(SoundCorpora, AviSeedsRun) { replay("fuzz_avi", ".avi"); }

// The sound target's own seeds and findings: the first byte picks the kind.
TEST(SoundCorpora, SoundSourceSeedsRun) {
    static const char* const kExtensions[] = {".wav", ".zmb", ".orv", ".avi"};
    const std::filesystem::path dir =
        std::filesystem::path(FW_TEST_DATA_DIR).parent_path().parent_path() / "fuzz/corpus/fuzz_sound_source";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto bytes = read_bytes(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        if (bytes.empty()) continue;
        sound_fuzz::fuzz_one(kExtensions[bytes[0] & 3], bytes.data() + 1, bytes.size() - 1);
        ++seeds;
    }
    EXPECT_GE(seeds, 5u);
}

}  // namespace
