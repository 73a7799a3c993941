// Replays the Zembra fuzz corpus as an ordinary test, so that every build (and
// the sanitizer builds) runs the fuzz target's operations on its seeds.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/zembra_fuzz_one.h"
#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"

namespace fwtest {
namespace {

TEST(ZembraCorpus, EverySeedRuns) {
    const std::filesystem::path dir = std::filesystem::path(FW_TEST_DATA_DIR).parent_path().parent_path() /
                                      "fuzz/corpus/fuzz_zembra_reader";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto bytes = slurp(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(zembra_fuzz_one(bytes.data(), bytes.size()), 0);
        // Every prefix of a seed is a truncated movie.
        for (size_t cut : {size_t{3}, size_t{104}, bytes.size() / 3, bytes.size() - 1}) {
            if (cut < bytes.size()) zembra_fuzz_one(bytes.data(), cut);
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 4u);
}

}  // namespace
}  // namespace fwtest
