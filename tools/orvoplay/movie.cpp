// Picks the reader for a movie: Orvo and Zembra movies through their readers,
// everything else through a frame source.
#include "movie.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "open_reason.h"

namespace fw::orvoplay {

// Computes frame * rate_den * 1,000,000 / rate_num in 128-bit arithmetic so the product cannot
// overflow, and clamps to INT64_MAX. At 25/1, frame 50 gives 2,000,000 µs. A zero numerator yields
// 0 rather than a division by zero.
int64_t frame_time(uint64_t frame, uint32_t rate_num, uint32_t rate_den) {
    if (rate_num == 0) return 0;
    const unsigned __int128 t = static_cast<unsigned __int128>(frame) * rate_den * 1000000 / rate_num;
    return t > INT64_MAX ? INT64_MAX : static_cast<int64_t>(t);
}

void trim_sound_start(std::vector<int16_t>& sound, int64_t sound_start, int64_t wanted,
                      const SoundFormat& f) {
    // With no sound rate the sound has no timeline to align, so it is emptied.
    if (f.rate == 0) {
        sound.clear();
        return;
    }
    // Rounds the duration down to whole sample frames before multiplying by the channel count, so
    // interleaved channels stay aligned: 10,000 µs at 44,100 Hz stereo gives 441 frames, 882
    // samples.
    const auto samples = [&](int64_t micros) {
        return static_cast<size_t>(static_cast<unsigned __int128>(micros) * f.rate / 1000000) * f.channels;
    };
    if (wanted >= sound_start) {
        // The drop is capped at the buffer size, so a wanted time past the end of the sound leaves
        // the buffer empty.
        const size_t drop = std::min(sound.size(), samples(wanted - sound_start));
        sound.erase(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(drop));
    } else {
        // Sound that starts after the wanted time gets zero samples inserted at its front to cover
        // the gap.
        sound.insert(sound.begin(), samples(sound_start - wanted), int16_t{0});
    }
}

namespace {

// The whole movie, from its offset on, copied into an anonymous memory file
// that the readers then read like the file itself.
int preload(int fd, const MovieName& name, std::string& error) {
    struct stat st {};
    // A file shorter than the movie's offset has nothing to copy and is refused.
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < name.offset) {
        error = "Error reading the movie to preload it: " + name.shown;
        return -1;
    }
    const int mem = ::memfd_create("orvoplay-preload", MFD_CLOEXEC);
    if (mem < 0) {
        error = std::string("Out of memory to preload the movie: ") + std::strerror(errno);
        return -1;
    }
    // Copies in 1 MiB pieces from the offset until pread returns 0 at end of file. The inner loop
    // repeats write until the whole piece is stored, since write may take fewer bytes.
    std::vector<char> chunk(1 << 20);
    off_t at = static_cast<off_t>(name.offset);
    for (;;) {
        const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
        if (got < 0) {
            error = "Error reading the movie to preload it: " + std::string(std::strerror(errno));
            ::close(mem);
            return -1;
        }
        if (got == 0) break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t w = ::write(mem, chunk.data() + put, static_cast<size_t>(got - put));
            if (w <= 0) {
                error = "Out of memory to preload the movie: " + std::string(std::strerror(errno));
                ::close(mem);
                return -1;
            }
            put += w;
        }
        at += got;
    }
    ::lseek(mem, 0, SEEK_SET);
    return mem;
}

bool starts_with(int fd, uint64_t offset, const char* magic, size_t n) {
    // Succeeds only when all n bytes are read at the offset and match; head holds 4 bytes, the
    // longest magic passed.
    char head[4] = {};
    return ::pread(fd, head, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n) &&
           std::memcmp(head, magic, n) == 0;
}

}  // namespace

std::unique_ptr<Movie> open_movie(const MovieName& name, const Options& o, std::string& error) {
    int fd = ::open(name.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Not a plain file: a frame source may still read it (a sequence,
        // a pipe); it says why when it cannot.
        if (name.offset == 0) return open_source_movie(name, o, error);
        // Only a whole file (offset 0) is handed to a frame source; an unopenable file with an
        // offset is reported as an open failure.
        error = "Error opening file: " + name.path + ": " + tools::open_failure_reason(name.path);
        return nullptr;
    }
    const bool orvo = starts_with(fd, name.offset, "ORV", 3);
    const bool zembra = starts_with(fd, name.offset, "ZMB2", 4) || starts_with(fd, name.offset, "ZMB4", 4);
    // Files with neither magic are closed here and reopened by name through a frame source.
    if (!orvo && !zembra) {
        ::close(fd);
        return open_source_movie(name, o, error);
    }
    if (o.preload) {
        // The original descriptor is closed whether or not preloading worked; on failure preload
        // has already set `error`.
        const int mem = preload(fd, name, error);
        ::close(fd);
        if (mem < 0) return nullptr;
        fd = mem;
    } else if (::lseek(fd, static_cast<off_t>(name.offset), SEEK_SET) < 0) {
        error = "Error opening file: " + name.shown;
        ::close(fd);
        return nullptr;
    }
    // The movie owns the descriptor from here on.
    return orvo ? open_orvo_movie(fd, name, o, error) : open_zembra_movie(fd, name, o, error);
}

}  // namespace fw::orvoplay
