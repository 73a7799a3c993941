// Batch outputs and hint files of the compressor dialogs.
#include "kvtvideo/core/options/compress_jobs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "kvtvideo/core/kind_table.h"

namespace kvt {

QString batch_output_name(const QString& folder, const QString& current_folder, const QString& input,
                          int kind) {
    const QString in_folder = QDir(folder).filePath(QFileInfo(input).fileName());
    const QString out = default_output_name(in_folder, kind);
    if (QDir::cleanPath(QFileInfo(out).absolutePath()) ==
        QDir::cleanPath(QDir(current_folder).absolutePath()))
        return QFileInfo(out).fileName();
    return out;
}

QString hint_switch(const QString& hint_file) {
    return hint_file.isEmpty() ? QString() : " /@\"*" + hint_file + '"';
}

QString write_hint_file(const QString& hint_text, QString& error) {
    const QString text = hint_text.trimmed();
    if (text.isEmpty()) return {};
    // A name of our own choosing in the temporary folder, readable by the
    // user only; the compressor removes it once read.
    QTemporaryFile file(QDir::tempPath() + "/kvthintXXXXXX.txt");
    file.setAutoRemove(false);
    if (!file.open() || file.write(text.toLocal8Bit()) < 0 || !file.flush()) {
        error = file.errorString();
        if (!file.fileName().isEmpty()) file.remove();
        return {};
    }
    return file.fileName();
}

}  // namespace kvt
