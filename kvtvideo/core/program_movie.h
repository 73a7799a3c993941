// Movies appended to program files: the program's bytes, the movie, the
// player options text, then a 24-byte trailer (u64 movie offset, u32 length
// of the options text, 4 reserved bytes, "FWMOVIE1"; little-endian).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kvt {

struct ProgramMovie {
    uint64_t offset = 0;
    QString player_options;
};

// The movie stored in the program file, or nothing when the file has no
// valid trailer (too short, wrong magic, offsets beyond the file).
std::optional<ProgramMovie> find_program_movie(const QString& program);

}  // namespace kvt
