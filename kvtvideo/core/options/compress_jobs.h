// Pieces of the compressor and converter jobs: batch output names, the
// hint-file switch and the hint file itself.
#pragma once

#include <QString>

namespace kvt {

// The output of one batch input: the folder's file of the input's name with
// the kind's extension, relative when the folder is the current folder.
QString batch_output_name(const QString& folder, const QString& current_folder, const QString& input,
                          int kind);

// " /@\"*<file>\"" for a hint file the compressor deletes after reading, or
// nothing for no file.
QString hint_switch(const QString& hint_file);

// Writes the hint text (trimmed; nothing for a blank text) to a new private
// file in the temporary folder. Returns its name, empty for a blank text;
// `error` is set when the file can't be written.
QString write_hint_file(const QString& hint_text, QString& error);

}  // namespace kvt
