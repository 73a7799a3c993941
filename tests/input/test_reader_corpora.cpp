// Replays the flic, AVI, RLA and MP4 fuzz corpora as an ordinary test, so that
// every build (and the sanitizer builds) runs the fuzz targets' operations on
// their seeds, on prefixes of them and on copies with bytes flipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fuzz/reader_fuzz_one.h"
#include "input_test_support.h"

namespace fwtest {
namespace {

void replay(const char* corpus, const char* extension) {
    const std::filesystem::path dir =
        std::filesystem::path(FW_TEST_DATA_DIR).parent_path().parent_path() / "fuzz/corpus" / corpus;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto bytes = read_bytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        reader_fuzz::fuzz_one(extension, bytes.data(), bytes.size());
        for (size_t cut = 1; cut < bytes.size(); cut += 1 + bytes.size() / 16)
            reader_fuzz::fuzz_one(extension, bytes.data(), cut);
        // Bytes spread over the seed flipped in turn (sizes, counts, offsets, runs).
        for (size_t at = 0; at < bytes.size(); at += std::max<size_t>(11, bytes.size() / 48)) {
            auto damaged = bytes;
            damaged[at] ^= 0xA5;
            reader_fuzz::fuzz_one(extension, damaged.data(), damaged.size());
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 1u);
}

TEST(ReaderCorpora, FlicSeedsRun) { replay("fuzz_flic", ".flc"); }
TEST(ReaderCorpora, AviSeedsRun) { replay("fuzz_avi", ".avi"); }
TEST(ReaderCorpora, RlaSeedsRun) { replay("fuzz_rla", ".rla"); }
TEST(ReaderCorpora, Mp4SeedsRun) { replay("fuzz_mp4", ".mp4"); }

}  // namespace
}  // namespace fwtest
