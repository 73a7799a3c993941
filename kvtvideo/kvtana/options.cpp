// Command-line parsing: the movie name, then switches in any order.
#include "kvtvideo/kvtana/options.h"

namespace kvtana {

// Switch spellings here match the tests in parse_options: /s and /S both name the source, and -h
// also asks for help.
const char* const kHelp =
    "kvtana \"movie.orv\" [switches]      analyse an Orvo movie in a window\n"
    "kvtana \"program|offset\" [switches] a movie inside a program file\n"
    "\n"
    "  /s \"clip\", --source \"clip\"   per-frame PSNR against the clip the movie was made from\n"
    "                               (any input a frame source reads, the movie's picture size)\n"
    "  --report \"out.html\"          write the analysis as one HTML page instead (no display needed)\n"
    "  --frame N                    frame (from 1) shown first, and in the report with its blocks\n"
    "  --help, /?                   this text\n"
    "\n"
    "Exit codes: 0 done, 1 the movie or the clip could not be read (all of it), 2 bad arguments.\n";

// Walks the arguments once, left to right. A switch that takes a value consumes the next argument
// by advancing i, so the loop resumes after it. The first error stops parsing and returns nothing,
// with the reason in error.
std::optional<Options> parse_options(const QStringList& args, std::string& error) {
    Options o;
    bool have_frame = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Shared by --source and --report. A non-empty field means the switch was already given,
        // since an empty value is never accepted. An empty next argument, or one beginning with
        // "--", counts as a missing value, so a file name starting with "--" cannot be given. On
        // success, i moves past the value.
        auto value = [&](const QString& name, QString& into) {
            if (!into.isEmpty()) {
                error = name.toStdString() + " is given twice.";
                return false;
            }
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith("--")) {
                error = name.toStdString() + " needs a file name.";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h" || a == "/?") {
            o.help = true;
        } else if (a == "--source" || a == "/s" || a == "/S") {
            if (!value("--source", o.source)) return std::nullopt;
        } else if (a == "--report") {
            if (!value("--report", o.report)) return std::nullopt;
        } else if (a == "--frame") {
            bool ok = false;
            // The number is read only when a next argument exists. toLongLong leaves ok false for
            // text, so "--frame x" and a trailing "--frame" both fail. For example, "--frame 1"
            // gives n = 1 and stores frame 0, while "--frame 0" and "--frame -3" fail the n < 1
            // test.
            const long long n = i + 1 < args.size() ? args[i + 1].toLongLong(&ok) : 0;
            if (!ok || n < 1 || n > 0x7FFFFFFF || have_frame) {
                error = "--frame needs a frame number from 1 to 2147483647, once.";
                return std::nullopt;
            }
            ++i;
            have_frame = true;
            o.frame = static_cast<int>(n - 1);
        } else if (a.startsWith("--") || (a.startsWith('/') && a.size() == 2)) {
            error = "Unknown switch " + a.toStdString() + " (see --help).";
            return std::nullopt;
        } else if (o.movie.isEmpty()) {
            o.movie = a;
        } else {
            error = "Only one movie can be analysed at a time; " + a.toStdString() + " is one too many.";
            return std::nullopt;
        }
    }
    // A help request needs no movie, so "--help" alone parses. Help given with a movie also
    // succeeds and keeps the movie.
    if (!o.help && o.movie.isEmpty()) {
        error = "No movie named (see --help).";
        return std::nullopt;
    }
    return o;
}

}  // namespace kvtana
