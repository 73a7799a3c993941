// One Zembra input: opens arbitrary bytes as a movie from a memory file (by
// descriptor, after a few junk bytes), decodes every frame twice with seeks in
// between, and fetches every track's sound into buffers of the announced
// size. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvt_zembra.h"

namespace zembra_fuzz {

inline uint32_t u32_at(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr size_t kJunk = 5;
constexpr uint32_t kMaxFrames = 64;

inline void sound_of_every_track(ZembMovie* movie) {
    for (uint32_t t = 0; t < 7; ++t) {
        const uint32_t mask = 1u << (ZEMB_TRACK_SHIFT + t);
        const uint32_t size = ZembTrackSoundSize(movie, mask);
        // Sound a frame may claim is bounded by the reader; the fuzzer only
        // needs to see it written.
        std::vector<uint8_t> out(size + 1);
        const uint32_t got = ZembTrackSound(movie, out.data(), mask);
        if (got > size && got != 0xFFFFFFFFu) __builtin_trap();  // wrote past the announced size
    }
}

}  // namespace zembra_fuzz

inline int zembra_fuzz_one(const uint8_t* data, size_t size) {
    // Large pictures only make the run slow; the reader's own limits are
    // checked by the unit tests.
    if (size >= 12 && uint64_t{zembra_fuzz::u32_at(data + 4)} * zembra_fuzz::u32_at(data + 8) > (1u << 18))
        return 0;
    const int fd = memfd_create("zembra", MFD_CLOEXEC);
    if (fd < 0) return 0;
    const uint8_t junk[zembra_fuzz::kJunk] = {'j', 'u', 'n', 'k', '!'};
    if (write(fd, junk, zembra_fuzz::kJunk) != static_cast<ssize_t>(zembra_fuzz::kJunk) ||
        (size && write(fd, data, size) != static_cast<ssize_t>(size)) ||
        lseek(fd, zembra_fuzz::kJunk, SEEK_SET) != static_cast<off_t>(zembra_fuzz::kJunk)) {
        close(fd);
        return 0;
    }
    ZembMovie* movie = ZembOpen(ZEMB_FD_SOURCE(fd), ZEMB_OPEN_HANDLE, 0);
    if (movie) {
        const uint32_t width = movie->width, height = movie->height;
        std::vector<uint8_t> picture(size_t{width + 2} * height);
        ZembAttachBuffer(movie, 1, 0, width + 2, height, picture.data(), movie->frames & 1);
        const uint32_t frames =
            movie->frames < zembra_fuzz::kMaxFrames ? movie->frames : zembra_fuzz::kMaxFrames;
        for (uint32_t pass = 0; pass < 2; ++pass) {
            for (uint32_t f = 0; f <= frames; ++f) {
                ZembDecodeFrame(movie);
                zembra_fuzz::sound_of_every_track(movie);
                ZembAdvance(movie);
            }
            ZembSeek(movie, frames / 2 + 1);
            ZembDecodeFrame(movie);
            ZembSeek(movie, 1);
        }
        ZembClose(movie);
    }
    close(fd);
    return 0;
}
