// Building the programs' command lines.
#include "kvtvideo/core/tool_command.h"

namespace kvt {

// Scans past the leading '/' and flips a quote flag at each '"'; a further '/' outside quotes
// marks a path, so "/l104" is a switch, "/home/x.avi" is not, and "/@\"*a/b\"" still is.
bool is_switch_argument(const QString& arg) {
    if (!arg.startsWith('/')) return false;
    bool quoted = false;
    for (qsizetype i = 1; i < arg.size(); ++i) {
        if (arg[i] == '"')
            quoted = !quoted;
        else if (arg[i] == '/' && !quoted)
            return false;
    }
    return true;
}

// "/./file" holds a second '/' outside quotes, so is_switch_argument reads it as a path again;
// names that are not switch-like pass unchanged.
QString name_argument(const QString& name) { return is_switch_argument(name) ? "/." + name : name; }

QStringList option_arguments(const QString& options) {
    QStringList out;
    QString item;
    bool quoted = false;
    auto flush = [&] {
        if (item.isEmpty()) return;
        // An item is one name only when its two quotes are its first and last characters; "\"a
        // b.avi\"" becomes a b.avi and then goes through name_argument, while /o"a b" stays as
        // typed.
        const bool one_name =
            item.size() >= 2 && item.startsWith('"') && item.endsWith('"') && item.count('"') == 2;
        out << (one_name ? name_argument(item.mid(1, item.size() - 2)) : item);
        item.clear();
    };
    for (const QChar c : options) {
        // The quote flips before the blank test and is kept in the item, so a blank between quotes
        // does not split the argument.
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) {
            // flush skips empty items, so repeated blanks and tabs produce no empty arguments.
            flush();
            continue;
        }
        item += c;
    }
    // The last item has no blank after it and would be lost without this flush.
    flush();
    return out;
}

namespace {

// Switches go out bare and every other argument is wrapped in double quotes, giving the line the
// program parses.
QString argument_text(const QString& arg) { return is_switch_argument(arg) ? arg : '"' + arg + '"'; }

}  // namespace

QString ToolCommand::text() const {
    QString out = program;
    for (const QString& a : arguments) out += ' ' + argument_text(a);
    return out;
}

QString ToolCommand::text_without_owner() const {
    QString out = program;
    // Drops every argument that starts with "/#", which is the form owner_switch produces.
    for (const QString& a : arguments)
        if (!a.startsWith("/#")) out += ' ' + argument_text(a);
    return out;
}

ToolCommand CommandBuilder::compressor(const char* program, const QString& input, const QString& output,
                                       const QString& options, const QString& hint_file) const {
    ToolCommand c{path(program), {name_argument(input), name_argument(output)}};
    c.arguments << option_arguments(options);
    // The quotes keep the hint path inside one switch, so is_switch_argument still sees
    // "/@\"*path\"" as a switch and text() leaves it unquoted.
    if (!hint_file.isEmpty()) c.arguments << "/@\"*" + hint_file + '"';
    c.arguments << owner_switch();
    return c;
}

ToolCommand CommandBuilder::converter(const QString& input, const QString& output,
                                      const QString& options) const {
    ToolCommand c{path(program::kOrvoConv), {name_argument(input), name_argument(output)}};
    c.arguments << option_arguments(options) << owner_switch();
    return c;
}

ToolCommand CommandBuilder::mixer(const char* program, const QString& movie, const QString& sound,
                                  const QString& output, const QString& options) const {
    ToolCommand c{path(program), {name_argument(movie), name_argument(sound), name_argument(output)}};
    c.arguments << option_arguments(options) << owner_switch();
    return c;
}

ToolCommand CommandBuilder::player(const char* program, const QStringList& movies,
                                   const QString& options) const {
    ToolCommand c{path(program), {}};
    for (const QString& m : movies) c.arguments << name_argument(m);
    c.arguments << option_arguments(options) << owner_switch();
    return c;
}

ToolCommand CommandBuilder::plain_player(const char* program, const QStringList& movies) const {
    ToolCommand c{path(program), {}};
    for (const QString& m : movies) c.arguments << name_argument(m);
    c.arguments << "/!" << owner_switch();
    return c;
}

ToolCommand CommandBuilder::file_info(const QString& name) const {
    // Unlike the other builders, the owner switch comes before the name here.
    return {path(program::kKvtInfo), {owner_switch(), name_argument(name)}};
}

ToolCommand CommandBuilder::analyzer(const QString& movie_name) const {
    return {path(program::kKvtAna), {name_argument(movie_name)}};
}

ToolCommand CommandBuilder::system_info() const { return {path(program::kKvtSi), {owner_switch()}}; }

ToolCommand CommandBuilder::scheduler(const QString& list) const {
    return {path(program::kKvtBatch), {name_argument(list), owner_switch()}};
}

ToolCommand CommandBuilder::default_scheduler(const QString& default_list) const {
    // "/D" follows the owner switch, after the default list name.
    return {path(program::kKvtBatch), {name_argument(default_list), owner_switch(), "/D"}};
}

QString job_cd_line(const QString& folder) { return "cd " + folder; }

// Unlike argument_text, every name is quoted here; options are trimmed and left out when blank, so
// job_line("orvo", {"a.avi"}, " /z ") gives orvo "a.avi" /z.
QString job_line(const QString& tool, const QStringList& names, const QString& options) {
    QString line = tool;
    for (const QString& n : names) line += " \"" + n + '"';
    if (!options.trimmed().isEmpty()) line += ' ' + options.trimmed();
    return line;
}

}  // namespace kvt
