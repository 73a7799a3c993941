// Copying the player and the movies into one program file.
#include "compile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/format/movie_trailer.h"
#include "common/format/publish_file.h"
#include "handles.h"
#include "kvt_status.h"

namespace fw::kvt2exe {

namespace {

constexpr size_t kCopyBlock = size_t{1} << 20;

// Example: system_text("Cannot open a.orv", ENOENT) gives "Cannot open a.orv: No such file or
// directory.", the form every failure in this file returns.
std::string system_text(const std::string& what, int err) { return what + ": " + std::strerror(err) + '.'; }

// Loops because one write may take fewer bytes than asked; EINTR is retried, and an error or a
// zero-byte write ends with false, after which callers format errno.
bool write_all(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies `bytes` from `path` at `offset` to `out`. Returns an empty text or
// what went wrong.
std::string copy_range(int out, const std::string& output, const std::string& path, uint64_t offset,
                       uint64_t bytes, std::vector<uint8_t>& buffer) {
    // Each copy opens its input anew, and the Descriptor closes it on every return path.
    const tools::Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return system_text("Cannot open " + path, errno);
    while (bytes > 0) {
        // Example: 3,000,000 bytes with the 1 MiB buffer are read as 1,048,576, then 1,048,576,
        // then 902,848.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
        // pread takes the explicit offset, so there is no file position to keep; `offset` advances
        // by what each read returned.
        const ssize_t got = ::pread(in.get(), buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return system_text("Cannot read " + path, errno);
        // A zero-byte read while bytes remain means the input ended before the range the caller
        // measured.
        if (got == 0) return path + " became shorter while it was copied.";
        if (!write_all(out, buffer.data(), static_cast<size_t>(got)))
            return system_text("Cannot write " + output, errno);
        offset += static_cast<uint64_t>(got);
        bytes -= static_cast<uint64_t>(got);
        // Cancellation is polled once per block; the error returned here makes write_program
        // return before it reaches Commit.
        if (StatusCheck() != 0) return "Cancelled.";
    }
    return {};
}

// Returns 0 both for an empty file and when stat fails; write_program rejects both the same way.
uint64_t file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The mode a new program gets: executable for whoever may read it.
mode_t program_mode() {
    // umask can only be read by setting it, so it is set to 0 and at once restored; with umask 022
    // the program gets 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0777 & ~mask;
}

}  // namespace

std::string write_program(const std::string& output, const std::string& player,
                          const std::vector<MoviePiece>& movies, const std::string& switches,
                          CompileResult& result) {
    std::vector<std::string> inputs{player};
    for (const MoviePiece& m : movies) inputs.push_back(m.path);
    PublishFile file;
    if (const PublishResult r = file.Open(output, OutputUse::kSeekable, {inputs, {}}); !r)
        return PublishErrorText(r, output);
    const int fd = file.fd();
    std::vector<uint8_t> buffer(kCopyBlock);

    // The player's size is taken once here; copy_range then copies exactly that many bytes.
    const uint64_t player_bytes = file_size(player);
    if (player_bytes == 0) return "The player " + player + " is empty or unreadable.";
    if (std::string e = copy_range(fd, output, player, 0, player_bytes, buffer); !e.empty()) return e;
    // `at` is always the program offset of the next byte written; it becomes each movie's start
    // and, at the end, the total size.
    uint64_t at = player_bytes;
    result.offsets.clear();
    for (size_t i = 0; i < movies.size(); ++i) {
        const MoviePiece& m = movies[i];
        if (std::string e = copy_range(fd, output, m.path, m.offset, m.bytes, buffer); !e.empty()) return e;
        result.offsets.push_back(at);
        const bool last = i + 1 == movies.size();
        // Example with player P bytes, movies of 1000 and 2000 bytes, switches "/l2" and trailer
        // size T: movie 0 starts at P, its trailer at P+1000; movie 1 starts at P+1000+T; then 3
        // switch bytes and the last trailer, total P+3000+3+2T.
        MovieTrailer t{at, 0, static_cast<uint32_t>(i)};
        at += m.bytes;
        if (last) {
            // Only the last trailer carries a nonzero option_bytes, and the switches sit just
            // before it.
            t.option_bytes = static_cast<uint32_t>(switches.size());
            if (!write_all(fd, switches.data(), switches.size()))
                return system_text("Cannot write " + output, errno);
            at += switches.size();
        }
        uint8_t trailer[kMovieTrailerBytes];
        write_movie_trailer(t, trailer);
        if (!write_all(fd, trailer, sizeof trailer)) return system_text("Cannot write " + output, errno);
        at += sizeof trailer;
    }
    // The mode is set before Commit, so the published file is executable from the moment it
    // appears.
    if (::fchmod(fd, program_mode()) != 0) return system_text("Cannot make " + output + " executable", errno);
    if (const PublishResult r = file.Commit(); !r) return PublishErrorText(r, output);
    result.bytes = at;
    return {};
}

}  // namespace fw::kvt2exe
