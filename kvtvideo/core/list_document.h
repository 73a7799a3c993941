// A list file being edited: its entries, where it lives and whether it has
// changed. Names in the list are shown relative to the list's folder when
// they lie in it; saved lists hold full names.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "kvtvideo/core/sequence.h"

namespace kvt {

class Prompter;

struct ListEntry {
    QString name;  // a file, or a numbered sequence "img???.tga*1-10"
    QString start, end, loop;
    bool operator==(const ListEntry&) const = default;
    // As shown and saved after the name: " /S10 /E20 /L2".
    QString switches() const;
    QString shown() const { return name + switches(); }
};

// Longest text a start, end or repeat box may give an entry.
inline constexpr qsizetype kListSwitchChars = 31;

// True for ".lst" and ".list" names, any case.
bool is_list_file_name(const QString& name);
// Three or more names are sorted by name without regard to case; fewer keep
// their order.
QStringList sort_list_names(QStringList names);
// Reads one list line: the S, E and L switches and the name (quotes removed).
ListEntry parse_list_line(const QString& line);

class ListDocument {
public:
    // A new list in `folder`.
    explicit ListDocument(QString folder);

    // Opens the list file; false (and an empty untitled list in `fallback_folder`)
    // when it can't be read.
    bool load(const QString& path, const QString& fallback_folder);
    // Adds the selection to a new list, asking about numbered sequences.
    void add_new_selection(const QStringList& names, Prompter& prompter,
                           const FileExists& exists = readable_file);
    // Adds names chosen later; each passes `offer` (the sequence question).
    void add_names(const QStringList& names, const std::function<QString(const QString&)>& offer);

    // Writes the list, CR LF after each line; false when it can't be written.
    bool save(const QString& path);

    QString title() const;
    const QString& name() const { return name_; }
    const QString& folder() const { return folder_; }
    const QVector<ListEntry>& entries() const { return entries_; }
    bool modified() const { return modified_; }
    void set_modified(bool m) { modified_ = m; }

    // Sets the boxes' texts on one entry (each trimmed, at most 31 characters).
    void set_switches(int index, const QString& start, const QString& end, const QString& loop);
    // Each returns the entry to select afterwards (-1: none).
    int remove(int index);
    int duplicate(int index);
    int move_up(int index);
    int move_down(int index);

    // The line written for an entry.
    QString saved_line(const ListEntry& e) const;

private:
    QString relative(const QString& name) const;
    void append(const QString& name);

    QString name_;
    QString folder_;  // ends with '/'
    QVector<ListEntry> entries_;
    bool modified_ = false;
};

// The rule a new list applies to each selected name: the first run of digits
// is probed downwards and upwards; a found run may be listed as one
// "pattern*first-last" entry.
struct ListSequenceRun {
    QString entry;  // "img???.tga*1-10"
    qint64 first = 0, last = 0;
    QStringList members;  // every name of the run found by probing
};
std::optional<ListSequenceRun> list_sequence(const QString& name, const FileExists& exists);

}  // namespace kvt
