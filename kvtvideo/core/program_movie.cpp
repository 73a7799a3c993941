// Reading the trailer of a program file that carries a movie.
#include "kvtvideo/core/program_movie.h"

#include <QFile>

#include "common/format/movie_trailer.h"

namespace kvt {

// Opens the program file and reads the fixed-size trailer from its end. The trailer parser checks
// it against the file size, and any open, seek, read or parse failure gives nothing. When the
// trailer gives an options length, that many bytes just before the trailer are read as the player
// options text.
std::optional<ProgramMovie> find_program_movie(const QString& program) {
    constexpr auto kTrailerBytes = static_cast<qint64>(fw::kMovieTrailerBytes);
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size < kTrailerBytes || !file.seek(size - kTrailerBytes)) return std::nullopt;
    const QByteArray bytes = file.read(kTrailerBytes);
    if (bytes.size() != kTrailerBytes) return std::nullopt;
    fw::MovieTrailer trailer;
    const std::span<const uint8_t, fw::kMovieTrailerBytes> t(
        reinterpret_cast<const uint8_t*>(bytes.constData()), fw::kMovieTrailerBytes);
    // The file size goes to the parser so it can reject offsets past the end of the file.
    if (fw::parse_movie_trailer(t, static_cast<uint64_t>(size), trailer) != fw::MovieTrailerError::kNone)
        return std::nullopt;
    ProgramMovie movie{trailer.offset, {}};
    const qint64 body = size - kTrailerBytes;
    // For a 1000-byte file with a 24-byte trailer and 10 option bytes, the options are read from
    // offset 966 to 976. A failed seek leaves the options empty.
    if (trailer.option_bytes > 0 && file.seek(body - trailer.option_bytes)) {
        QString options = QString::fromUtf8(file.read(trailer.option_bytes));
        while (options.endsWith('~')) options.chop(1);
        movie.player_options = options.trimmed();
    }
    return movie;
}

}  // namespace kvt
