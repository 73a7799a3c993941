// The movie-to-program compiler's choices and command lines.
#pragma once

#include <QString>
#include <QStringList>

#include "kvtvideo/core/tool_command.h"

namespace kvt {

// "Compile for what Operating System:" buttons.
inline constexpr const char* kCompileTargets[] = {"Win 95, Win 98, or Win NT", "Windows 3.1", "MS-DOS "};

inline constexpr char kCompileBatchQuestion[] =
    "You have selected multiple files, do you want to convert in them into separate EXE files (if no, then "
    "we "
    "will convert them into one big EXE file)?";
inline constexpr char kCompileNoNames[] = "No input video filename and/or output EXE filename chosen.";
inline constexpr char kCompileErrorLoadingPlayer[] = "Error loading the player.";

// Remembered while the front end runs.
struct CompileMemory {
    bool overwrite = false;
    int target = 0;
};

// The player bound into the program for the target system.
QString compile_player(int target, bool orvo);

// The movie names without "|offset" parts (a movie inside a program is
// compiled from that program).
QStringList strip_program_offsets(const QStringList& movies);

struct CompileJob {
    QString player;    // the player program's name (compile_player)
    QString output;    // the program to write
    QString switches;  // the player's switches, trimmed
    bool overwrite = false;
    QStringList movies;
};

// The compiler's command: player path, output, switches as one argument,
// /o, the owner switch, then the movies.
ToolCommand compile_command(const CommandBuilder& b, const QString& tool_dir, const CompileJob& job);
// Scheduler job lines: one for all movies, or one program per movie with
// the outputs in `folder` (relative when it is `current_folder`).
QStringList compile_job_lines(const QString& tool_dir, const CompileJob& job, bool batch,
                              const QString& folder, const QString& current_folder);

}  // namespace kvt
