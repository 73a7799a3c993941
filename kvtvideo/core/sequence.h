// Numbered file sequences: frame0001.tga ... frame0120.tga read as one
// animation named "frame0???.tga*1-120".
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace kvt {

class Prompter;

struct Sequence {
    QString pattern;  // the name with the counting digits as '?'
    qint64 first = 0;
    qint64 last = 0;
    QString name() const { return QString("%1*%2-%3").arg(pattern).arg(first).arg(last); }
};

using FileExists = std::function<bool(const QString&)>;

// Whether the file can be opened for reading.
bool readable_file(const QString& name);

// The sequence the name belongs to, probing neighbours with `exists`.
std::optional<Sequence> find_sequence(const QString& name, const FileExists& exists = readable_file);

// Asks whether a found sequence is to be treated as one animation; returns
// the sequence name on Yes and the name itself otherwise.
QString offer_sequence(const QString& name, Prompter& prompter, const FileExists& exists = readable_file);

}  // namespace kvt
