// The analyser's command line.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

namespace kvtana {

struct Options {
    QString movie;   // path or "program|offset"
    QString source;  // source clip, empty for none
    QString report;  // HTML page to write instead of opening the window
    int frame = 0;   // 0-based frame shown first / in the report
    bool help = false;
};

// arguments without the program name. Nothing, with the reason, when the
// line cannot be used.
std::optional<Options> parse_options(const QStringList& arguments, std::string& error);

extern const char* const kHelp;

}  // namespace kvtana
