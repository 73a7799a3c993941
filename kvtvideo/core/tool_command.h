// Command lines of the suite's programs. A command is a program path and an
// argument list, started directly (never through a shell), so no file name
// can change what runs. Its text form is the line the program itself reads:
// switch arguments as they are, names in double quotes.
#pragma once

#include <QString>
#include <QStringList>

namespace kvt {

struct ToolCommand {
    QString program;        // full path of the program
    QStringList arguments;  // names unquoted, switches as written

    // "program arg arg ...", names quoted.
    QString text() const;
    // The same without the owner switch (/#...), as shown and copied when
    // the user only wants to see the command.
    QString text_without_owner() const;
};

// True when the program reads the argument as switch text: it starts with
// '/' and has no further '/' outside double quotes.
bool is_switch_argument(const QString& arg);

// A name as an argument: a name the program would take for a switch
// ("/file" at the root) is written "/./file".
QString name_argument(const QString& name);

// Splits a saved option line into arguments at blanks outside double
// quotes; an item that is all one quoted name loses its quotes.
QStringList option_arguments(const QString& options);

// The front end's programs, lower-case names in its own directory.
namespace program {
inline constexpr char kOrvo[] = "orvo";
inline constexpr char kZemb[] = "zemb";
inline constexpr char kOrvoConv[] = "orvoconv";
inline constexpr char kOrvoMix[] = "orvomix";
inline constexpr char kZembMix[] = "zembmix";
inline constexpr char kOrvoPlay[] = "orvoplay";
inline constexpr char kZembPlay[] = "orvoplay";  // one player reads both formats
inline constexpr char kKvt2Exe[] = "kvt2exe";
inline constexpr char kKvtBatch[] = "kvtbatch";
inline constexpr char kKvtInfo[] = "kvtinfo";
inline constexpr char kKvtAna[] = "kvtana";
inline constexpr char kKvtSi[] = "kvtsi";
}  // namespace program

// Builds the command lines. `tool_dir` ends with '/'; `owner` is the number
// passed with /# so that the program talks to the front end.
class CommandBuilder {
public:
    CommandBuilder(QString tool_dir, qint64 owner) : dir_(std::move(tool_dir)), owner_(owner) {}

    // Compressors: input, output, options, then the hint file (a temporary
    // file the program deletes after reading) when there is one.
    ToolCommand compressor(const char* program, const QString& input, const QString& output,
                           const QString& options, const QString& hint_file = {}) const;
    ToolCommand converter(const QString& input, const QString& output, const QString& options) const;
    ToolCommand mixer(const char* program, const QString& movie, const QString& sound, const QString& output,
                      const QString& options) const;
    // Player with options; movies are plain names or "program|offset".
    ToolCommand player(const char* program, const QStringList& movies, const QString& options) const;
    // Files played straight from the main window.
    ToolCommand plain_player(const char* program, const QStringList& movies) const;
    ToolCommand file_info(const QString& name) const;
    ToolCommand analyzer(const QString& movie_name) const;
    ToolCommand system_info() const;
    ToolCommand scheduler(const QString& list) const;
    ToolCommand default_scheduler(const QString& default_list) const;

    QString owner_switch() const { return QString("/#%1").arg(owner_); }
    QString path(const char* program) const { return dir_ + program; }

private:
    QString dir_;
    qint64 owner_;
};

// Job lines for the scheduler: tools named bare, names quoted.
QString job_cd_line(const QString& folder);
QString job_line(const QString& tool, const QStringList& names, const QString& options);

}  // namespace kvt
