// Reading the trailer of a program file that carries a movie.
#include "kvtvideo/core/program_movie.h"

#include <QFile>

namespace kvt {

namespace {

constexpr qint64 kTrailerBytes = 24;
// Stored player options are a switch line; longer text is not an option line.
constexpr uint32_t kMaxOptionBytes = 1023;

uint64_t little_endian(const QByteArray& bytes, int at, int count) {
    uint64_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

}  // namespace

std::optional<ProgramMovie> find_program_movie(const QString& program) {
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size < kTrailerBytes || !file.seek(size - kTrailerBytes)) return std::nullopt;
    const QByteArray trailer = file.read(kTrailerBytes);
    if (trailer.size() != kTrailerBytes || trailer.mid(16) != "FWMOVIE1") return std::nullopt;
    const uint64_t offset = little_endian(trailer, 0, 8);
    const uint64_t option_bytes = little_endian(trailer, 8, 4);
    const auto body = static_cast<uint64_t>(size - kTrailerBytes);
    if (offset >= body || option_bytes > body - offset) return std::nullopt;
    ProgramMovie movie{offset, {}};
    if (option_bytes > 0 && option_bytes <= kMaxOptionBytes &&
        file.seek(static_cast<qint64>(body - option_bytes))) {
        QString options = QString::fromUtf8(file.read(static_cast<qint64>(option_bytes)));
        while (options.endsWith('~')) options.chop(1);
        movie.player_options = options.trimmed();
    }
    return movie;
}

}  // namespace kvt
