// The browser's selection as the file-name box holds it: one bare name, or
// several names each in double quotes.
#pragma once

#include <QString>
#include <QStringList>

namespace kvt {

class Prompter;

// The names of a selection text. A text that does not start with a double
// quote is one name.
QStringList selection_names(const QString& text);

// The selection text for names (each one quoted, blank-separated).
QString selection_text(const QStringList& names);

enum class SelectionCheck { stop, single, batch };

// Checks a selection for a tool that takes one input. batch_ok: the tool can
// process several files one by one into separate outputs.
SelectionCheck check_selection(const QStringList& names, bool batch_ok, Prompter& prompter);

// True when the name ends in ".lst" or ".list" (any case).
bool is_list_name(const QString& name);

}  // namespace kvt
