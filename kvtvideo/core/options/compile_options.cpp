// Command lines of the movie-to-program compiler.
#include "kvtvideo/core/options/compile_options.h"

#include <QRegularExpression>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/options/compress_jobs.h"

namespace kvt {

// target is the index of the kCompileTargets button: 2 (MS-DOS) and 1 (Windows 3.1) always give
// fixed Zembra player names, whatever `orvo` is, and every other value, including 0, picks the
// kind's own player. Example: target 1 with orvo true gives "zembpw6".
QString compile_player(int target, bool orvo) {
    if (target == 2) return "zembply";
    if (target == 1) return "zembpw6";
    return orvo ? program::kOrvoPlay : program::kZembPlay;
}

QStringList strip_program_offsets(const QStringList& movies) {
    // A bar followed by any digits, possibly none; every match is removed, so "clip.exe|4096"
    // becomes "clip.exe". It is static, so it is built once.
    static const QRegularExpression offset(R"(\|\d*)");
    QStringList out;
    for (QString m : movies) {
        m.remove(offset);
        m = m.trimmed();
        // Names left empty after stripping and trimming are dropped, so the result can be shorter
        // than the input.
        if (!m.isEmpty()) out << m;
    }
    return out;
}

ToolCommand compile_command(const CommandBuilder& b, const QString& tool_dir, const CompileJob& job) {
    // The player path is plain concatenation, so tool_dir must already end in a separator.
    ToolCommand c{b.path(program::kKvt2Exe),
                  {name_argument(tool_dir + job.player), name_argument(job.output)}};
    // The switches travel as one argument: the compiler stores them whole.
    c.arguments << job.switches;
    if (job.overwrite) c.arguments << "/o";
    c.arguments << b.owner_switch();
    for (const QString& m : job.movies) c.arguments << name_argument(m);
    return c;
}

namespace {

// Only spaces cause quoting; a name with a tab or a quote is written as it is.
QString quoted_if_blank(const QString& name) { return name.contains(' ') ? '"' + name + '"' : name; }

}  // namespace

QStringList compile_job_lines(const QString& tool_dir, const CompileJob& job, bool batch,
                              const QString& folder, const QString& current_folder) {
    const QString head = "Kvt2Exe \"" + tool_dir + job.player + "\" ";
    // The switches are always quoted, so empty switches still take a "" slot and the compiler's
    // arguments keep their positions.
    const QString switches = '"' + job.switches + '"';
    const QString overwrite = job.overwrite ? "/o " : "";
    QStringList lines;
    if (batch) {
        for (const QString& m : job.movies) {
            // Each movie gets its own program, named after the movie with the program extension,
            // in `folder`.
            const QString out = batch_output_name(folder, current_folder, m, kKindExe);
            lines << (head + quoted_if_blank(out) + ' ' + switches + ' ' + overwrite + quoted_if_blank(m))
                         .trimmed();
        }
        return lines;
    }
    QStringList movies;
    for (const QString& m : job.movies) movies << quoted_if_blank(m);
    // trimmed() only cuts the ends, for example the trailing blank left when there are no movies;
    // inner double blanks stay.
    lines << (head + quoted_if_blank(job.output) + ' ' + switches + ' ' + overwrite + movies.join(' '))
                 .trimmed();
    return lines;
}

}  // namespace kvt
