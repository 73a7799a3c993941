// Movies appended to program files. "program|offset" names the movie that
// starts `offset` bytes into the program; a program whose last bytes are the
// movie trailer (see docs/PROGRAM-FILES.md) names its movie itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "common/format/movie_trailer.h"
#include "probes.h"

namespace fw::input {

namespace {

struct Location {
    std::string program;
    uint64_t offset = 0;
};

// "name|digits": the program's name and the offset.
bool split_name(const std::string& name, Location& at) {
    const size_t bar = name.rfind('|');
    if (bar == std::string::npos || bar == 0 || bar + 1 == name.size()) return false;
    const char* first = name.data() + bar + 1;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, at.offset);
    if (ec != std::errc() || end != last) return false;
    at.program = name.substr(0, bar);
    return true;
}

// The movie offset from the trailer at the end of the file; false without a
// valid one.
bool read_trailer(int fd, uint64_t size, uint64_t& offset) {
    uint8_t t[kMovieTrailerBytes];
    if (size < kMovieTrailerBytes ||
        ::pread(fd, t, sizeof t, static_cast<off_t>(size - kMovieTrailerBytes)) != sizeof t)
        return false;
    MovieTrailer trailer;
    if (parse_movie_trailer(t, size, trailer) != MovieTrailerError::kNone) return false;
    offset = trailer.offset;
    return true;
}

}  // namespace

bool is_program_file_name(const char* name) {
    Location at;
    return split_name(name, at);
}

int open_program_movie(const std::string& name, std::string& program, uint64_t& offset, uint64_t& size) {
    Location at;
    const bool named = split_name(name, at);
    if (!named) at.program = name;
    const int fd = ::open(at.program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size = regular ? static_cast<uint64_t>(st.st_size) : 0;
    if (!regular || (!named && !read_trailer(fd, size, at.offset)) || at.offset >= size ||
        ::lseek(fd, static_cast<off_t>(at.offset), SEEK_SET) < 0) {
        ::close(fd);
        return -1;
    }
    program = at.program;
    offset = at.offset;
    return fd;
}

bool probe_program_file(Probe& p) {
    Location at;
    uint64_t size = 0;
    const int fd = open_program_movie(p.candidate, at.program, at.offset, size);
    if (fd < 0) return false;
    // A Zembra movie first (its reader leaves the file position alone), then
    // an Orvo movie.
    if (!open_zembra(p, fd) && !open_orvo(p, fd)) return false;
    set_file_name(p.fs, at.program + "|" + std::to_string(at.offset));
    p.fs.file_size = size - at.offset;
    return true;
}

}  // namespace fw::input
