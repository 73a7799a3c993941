// The bytes each sound track takes in a file, from the chunks' length fields,
// whether the reader holds the file in memory or reads it as it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvt_reader.h"
#include "tests/reader/random_movie.h"
#include "tests/support/test_env.h"

namespace {

TEST(ReaderTrackBytes, SumOfEveryPacketsChunk) {
    fwtest::ScratchDir dir;
    // Twelve frames at 25 frames per second are held in memory; at one frame
    // per second, one second's read-ahead is far less than the file.
    for (const uint32_t rate : {25u, 1u}) {
        SCOPED_TRACE(rate);
        fwtest::MovieSpec m{"tracks", 'i', 64, 48, false, false, false, 3, std::vector<bool>(12, false),
                            rate};
        m.key[0] = true;
        const fwtest::Movie movie = fwtest::make_movie(m, 9);
        const std::string path = dir.file("tracks.orv");
        fwtest::write_file(path, fwtest::build_orvo(movie.file));
        OrvoReader* r = OrvoReaderOpen(path.c_str(), 0x8104000 | ORVO_READER_NO_PREFILL);
        ASSERT_NE(r, nullptr) << OrvoReaderLastError();
        EXPECT_EQ((r->flags & ORVO_READER_PRELOADED) != 0, rate == 25);
        // Track t has a 12-byte chunk in the packets where frame + t is even
        // and an empty one (its 4-byte length) in the others.
        for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(OrvoReaderTrackBytes(r, t), 6u * 12 + 6u * 4) << t;
        EXPECT_EQ(OrvoReaderTrackBytes(r, 3), 0u);
        EXPECT_EQ(OrvoReaderTrackBytes(nullptr, 0), 0u);
        // Frames still decode after the count: the read-ahead was left alone.
        for (uint32_t f = 0; f < r->frames; ++f) {
            EXPECT_EQ(OrvoReaderDecodeFrame(r), 0u) << f;
            OrvoReaderStep(r);
        }
        OrvoReaderClose(r);
    }
}

}  // namespace
