// Finding the movies a name stands for.
#include "movie_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "program_movies.h"
#include "switch_values.h"

namespace fw::kvt2exe {

namespace {

// Orvo revisions the readers know, and both Zembra magics.
bool movie_magic(const char m[4]) {
    // Example: "ORVg" passes and "ORVe" fails; the Zembra magics must match all four bytes.
    return (std::memcmp(m, "ORV", 3) == 0 && m[3] >= 'f' && m[3] <= 'i') || std::memcmp(m, "ZMB2", 4) == 0 ||
           std::memcmp(m, "ZMB4", 4) == 0;
}

bool check_piece(int fd, const MoviePiece& p, const std::string& name, std::string& error) {
    char magic[4] = {};
    // A piece under 4 bytes fails without reading; the magic is read at the piece's own offset,
    // not at the file's start.
    if (p.bytes < 4 || ::pread(fd, magic, 4, static_cast<off_t>(p.offset)) != 4 || !movie_magic(magic)) {
        error = name + " is not an Orvo or Zembra movie" +
                (p.offset ? " at offset " + std::to_string(p.offset) : std::string()) + '.';
        return false;
    }
    return true;
}

}  // namespace

bool find_movie_pieces(const std::string& name, std::vector<MoviePiece>& pieces, std::string& error) {
    std::string path = name;
    std::optional<uint64_t> named_offset;
    // Only the last bar splits, and only before a whole number of at least 0: "a|b|12" opens "a|b"
    // at 12, while "x|abc" and "|5" are opened as names as they stand.
    if (const size_t bar = name.rfind('|'); bar != std::string::npos && bar > 0) {
        const std::optional<int64_t> v = tools::parse_whole(std::string_view(name).substr(bar + 1));
        if (v && *v >= 0) {
            named_offset = static_cast<uint64_t>(*v);
            path.resize(bar);
        }
    }
    const tools::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = "Cannot open " + path + ": " + std::strerror(errno) + '.';
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a file.";
        return false;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    tools::ProgramMovies stored;
    // Any trailer error other than kNone makes the file count as a plain movie file.
    const bool program = tools::read_program_movies(fd.get(), size, stored) == MovieTrailerError::kNone;

    std::vector<MoviePiece> found;
    if (named_offset) {
        // The movie ends where the program says it does, else at the file's end.
        uint64_t end = size;
        for (const tools::StoredMovie& m : stored.movies)
            if (program && m.offset == *named_offset) end = m.end;
        // An offset equal to the end is refused too, since it would give an empty piece.
        if (*named_offset >= end) {
            error = "The offset " + std::to_string(*named_offset) + " lies past the end of " + path + '.';
            return false;
        }
        found.push_back({path, *named_offset, end - *named_offset});
    } else if (program) {
        // A compiled program named without an offset stands for every movie it carries, in stored
        // order.
        for (const tools::StoredMovie& m : stored.movies) found.push_back({path, m.offset, m.end - m.offset});
    } else {
        found.push_back({path, 0, size});
    }
    // Every piece is checked before any is appended, so `pieces` is unchanged when false is
    // returned.
    for (const MoviePiece& p : found)
        if (!check_piece(fd.get(), p, name, error)) return false;
    pieces.insert(pieces.end(), found.begin(), found.end());
    return true;
}

}  // namespace fw::kvt2exe
