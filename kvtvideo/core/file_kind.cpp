// File identification by the first four bytes of the movie.
#include "kvtvideo/core/file_kind.h"

#include <QFile>

#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/program_movie.h"
#include "kvtvideo/core/prompter.h"

namespace kvt {

namespace {

FileKind kind_of_magic(const QByteArray& magic) {
    // A short read, such as a file under four bytes or an offset near the end, gives other.
    if (magic.size() < 4) return FileKind::other;
    if (magic == "ORVf" || magic == "ORVg" || magic == "ORVh" || magic == "ORVi") return FileKind::orvo;
    // Any other fourth letter after "ORV" is an older Orvo format.
    if (magic.startsWith("ORV")) return FileKind::outdated_orvo;
    if (magic == "ZMB2" || magic == "ZMB4") return FileKind::zembra;
    return FileKind::other;
}

}  // namespace

Identified identify_file(const QString& name, bool look_into_programs) {
    Identified id;
    if (look_into_programs && name.endsWith(".exe", Qt::CaseInsensitive)) {
        // When no appended movie is found, offset stays 0 and the program file is read from its
        // start like any other file.
        if (const auto movie = find_program_movie(name)) {
            id.offset = movie->offset;
            id.player_options = movie->player_options;
            id.in_program = true;
        }
    }
    QFile file(name);
    // A failed open or seek returns the default result: other, offset 0, not in a program.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(static_cast<qint64>(id.offset))) return {};
    id.kind = kind_of_magic(file.read(4));
    // The whole result is cleared, so a program with an unrecognised movie reports no offset or
    // player options either.
    if (id.kind == FileKind::other) id = {};
    return id;
}

Identified identify_file(const QString& name, bool look_into_programs, Prompter& prompter) {
    Identified id = identify_file(name, look_into_programs);
    if (id.kind == FileKind::outdated_orvo) prompter.notice(text::kNoticeCaption, text::kOutdatedOrvo, false);
    return id;
}

QString movie_name(const QString& name, const Identified& id) {
    // For example, "a.exe" with offset 5000 becomes "a.exe|5000".
    return id.in_program ? QString("%1|%2").arg(name).arg(id.offset) : name;
}

}  // namespace kvt
