// What a selected file is: an Orvo or Zembra movie (also one stored inside a
// program file), an outdated Orvo movie, or anything else.
#pragma once

#include <QString>
#include <cstdint>

namespace kvt {

class Prompter;

enum class FileKind { orvo, zembra, outdated_orvo, other };

struct Identified {
    FileKind kind = FileKind::other;
    uint64_t offset = 0;      // where the movie starts (non-zero only inside a program)
    bool in_program = false;  // the movie was found through a program file's trailer
    QString player_options;   // options stored with a movie inside a program
};

// Identifies the file. With look_into_programs, a ".exe" name (any case) is
// searched for an appended movie. Reads at most a few bytes; never trusts the
// trailer's numbers beyond the file's size.
Identified identify_file(const QString& name, bool look_into_programs);

// As identify_file, and shows the outdated-format notice for an old Orvo movie.
Identified identify_file(const QString& name, bool look_into_programs, Prompter& prompter);

// "name" or, for a movie inside a program, "name|offset".
QString movie_name(const QString& name, const Identified& id);

}  // namespace kvt
