// Editing list files.
#include "kvtvideo/core/list_document.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kvt_file.h"
#include "kvt_strings.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/prompter.h"

namespace kvt {

namespace {

// This size is handed to KVTFileOpen and KVTFileCreate for both reading and writing lists.
constexpr int32_t kListBufferBytes = 1024;
// Each list line is read into a buffer of this many bytes.
constexpr uint32_t kLineBytes = 256;

struct ListFileClose {
    // The deleter closes each opened list file when its unique_ptr goes. save() releases the
    // pointer so it can close the file itself and check the result.
    void operator()(KVTFile* f) const { KVTFileClose(f); }
};
using ListFile = std::unique_ptr<KVTFile, ListFileClose>;

QString with_slash(QString folder) {
    // folder_ always ends with '/' so that relative() can compare prefixes directly.
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

// Takes the switch off the line as the list reader does (a number must
// follow the letter, so "/else/x.avi" stays a name) and returns its text.
QString take_text(std::vector<char>& line, char letter) {
    // The removed switch is found by comparing the line before and after GetSwitchNum. The first
    // differing byte marks its start and the length difference gives its size; if the removed text
    // is "/S10", skipping two characters leaves "10".
    const std::string before(line.data());
    GetSwitchNum(line.data(), letter, 0);
    const std::string after(line.data());
    // An unchanged length means the switch is absent. The field stays empty, and switches() then
    // leaves it out.
    if (after.size() == before.size()) return {};
    size_t at = 0;
    while (at < after.size() && before[at] == after[at]) ++at;
    const std::string removed = before.substr(at, before.size() - after.size());
    // min() guards against a removal shorter than two characters.
    return QString::fromLocal8Bit(removed.substr(std::min<size_t>(2, removed.size())));
}

}  // namespace

QString ListEntry::switches() const {
    QString out;
    if (!start.isEmpty()) out += " /S" + start;
    if (!end.isEmpty()) out += " /E" + end;
    if (!loop.isEmpty()) out += " /L" + loop;
    return out;
}

bool is_list_file_name(const QString& name) {
    return name.endsWith(".lst", Qt::CaseInsensitive) || name.endsWith(".list", Qt::CaseInsensitive);
}

QStringList sort_list_names(QStringList names) {
    // stable_sort keeps names that differ only in case in their given order.
    if (names.size() >= 3)
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
    return names;
}

ListEntry parse_list_line(const QString& line) {
    // The line becomes a NUL-terminated local 8-bit buffer, because the switch helpers edit a C
    // string in place.
    const QByteArray bytes = line.toLocal8Bit();
    std::vector<char> buf(bytes.begin(), bytes.end());
    buf.push_back('\0');
    ListEntry e;
    // The S, E and L switches are taken before the quotes are removed, so what remains is the bare
    // name.
    e.start = take_text(buf, 'S');
    e.end = take_text(buf, 'E');
    e.loop = take_text(buf, 'L');
    RemoveQuotes(buf.data());
    e.name = QString::fromLocal8Bit(buf.data());
    return e;
}

ListDocument::ListDocument(QString folder) : folder_(with_slash(std::move(folder))) {}

bool ListDocument::load(const QString& path, const QString& fallback_folder) {
    // The absolute path makes name_ and folder_ full paths even when the list was opened by a
    // relative name.
    const QString full = QFileInfo(path).absoluteFilePath();
    ListFile file(KVTFileOpen(kListBufferBytes, full.toLocal8Bit().constData(), KVTFILE_READ));
    if (!file) {
        *this = ListDocument(fallback_folder);
        return false;
    }
    name_ = full;
    folder_ = with_slash(QFileInfo(full).absolutePath());
    entries_.clear();
    while (!KVTFileAtEnd(file.get())) {
        // The zero-filled buffer keeps each line terminated.
        char buffer[kLineBytes] = {};
        KVTFileGetLine(file.get(), buffer, sizeof buffer);
        ListEntry e = parse_list_line(QString::fromLocal8Bit(buffer));
        // A line with neither a name nor a switch is dropped; a line with only switches is kept.
        if (e.name.isEmpty() && e.switches().isEmpty()) continue;
        e.name = relative(e.name);
        entries_ << e;
    }
    modified_ = false;
    return true;
}

QString ListDocument::relative(const QString& name) const {
    // Only names lying directly in folder_ are shortened. With folder "/m/", "/m/a.avi" gives
    // "a.avi" but "/m/sub/a.avi" stays full. The prefix test is case-sensitive.
    if (!name.startsWith(folder_)) return name;
    const QString rest = name.mid(folder_.size());
    return rest.contains('/') ? name : rest;
}

void ListDocument::append(const QString& name) {
    ListEntry e;
    // Absolute names are cleaned first, so "/m/./a.avi" becomes "/m/a.avi" before the folder test.
    // Relative names are kept as given.
    e.name = relative(QDir::isAbsolutePath(name) ? QDir::cleanPath(name) : name);
    entries_ << e;
    modified_ = true;
}

void ListDocument::add_new_selection(const QStringList& selection, Prompter& prompter,
                                     const FileExists& exists) {
    // The names are sorted, so a run's members follow their first member. After a "No" answer,
    // `plain` collects those members so they are added as single files without asking again.
    QStringList names = sort_list_names(selection);
    QStringList plain;  // names a "No" answer already covered
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i];
        if (plain.contains(name)) {
            append(name);
            continue;
        }
        const auto run = list_sequence(name, exists);
        if (!run) {
            append(name);
            continue;
        }
        const QString question = QString(text::kSequenceQuestion).arg(name).arg(run->first).arg(run->last);
        const bool as_one = prompter.ask(text::kSequenceCaption, question, false) == Answer::yes;
        // Only members still ahead of i are affected; members already added stay in the list.
        QStringList later = names.mid(i + 1);
        for (const QString& m : run->members) {
            if (!later.contains(m)) continue;
            // After "Yes", each later member is removed from `names` (searching from i + 1), so
            // the loop never reaches it and the run appears once. Selecting img1.tga to img3.tga
            // gives the single entry "img?.tga*1-3".
            if (as_one)
                names.removeAt(names.indexOf(m, i + 1));
            else
                plain << m;
        }
        append(as_one ? run->entry : name);
    }
}

void ListDocument::add_names(const QStringList& names, const std::function<QString(const QString&)>& offer) {
    // Each sorted name passes through `offer`, which may turn it into a sequence entry, and the
    // result is appended as it stands.
    for (const QString& n : sort_list_names(names)) append(offer(n));
}

QString ListDocument::saved_line(const ListEntry& e) const {
    // Bare names are kept in the list's own folder; the name is quoted so that
    // the slashes of a path are never taken for switches.
    const QString name = e.name.contains('/') ? e.name : folder_ + e.name;
    return '"' + name + '"' + e.switches();
}

bool ListDocument::save(const QString& path) {
    ListFile file(KVTFileCreate(kListBufferBytes, path.toLocal8Bit().constData()));
    if (!file) return false;
    QByteArray text;
    // The whole text is built first, so one write can be checked against its full byte count.
    for (const ListEntry& e : entries_) text += saved_line(e).toLocal8Bit() + "\r\n";
    const bool written = KVTFilePutNB(file.get(), text.constData(), static_cast<uint32_t>(text.size())) ==
                         static_cast<uint32_t>(text.size());
    // Both the byte count and the close must succeed. Otherwise name_ and modified_ keep their old
    // values.
    if (!(KVTFileClose(file.release()) && written)) return false;
    name_ = QFileInfo(path).absoluteFilePath();
    modified_ = false;
    return true;
}

QString ListDocument::title() const {
    return QString("List file editor - %1").arg(name_.isEmpty() ? QString("Untitled.lst") : name_);
}

void ListDocument::set_switches(int index, const QString& start, const QString& end, const QString& loop) {
    // An index out of range is ignored and the list is not marked modified.
    if (index < 0 || index >= entries_.size()) return;
    ListEntry& e = entries_[index];
    e.start = start.trimmed().left(kListSwitchChars);
    e.end = end.trimmed().left(kListSwitchChars);
    e.loop = loop.trimmed().left(kListSwitchChars);
    modified_ = true;
}

int ListDocument::remove(int index) {
    if (index < 0 || index >= entries_.size()) return -1;
    entries_.removeAt(index);
    modified_ = true;
    // The same position stays selected, or the new last entry if the last one was removed:
    // removing index 4 of 5 selects 3.
    return entries_.isEmpty() ? -1 : std::min<int>(index, static_cast<int>(entries_.size()) - 1);
}

int ListDocument::duplicate(int index) {
    if (index < 0 || index >= entries_.size()) return index;
    // The copy is inserted at `index`, which pushes the original to index + 1, so the returned
    // index selects the first of the two equal entries.
    entries_.insert(index, entries_[index]);
    modified_ = true;
    return index;
}

int ListDocument::move_up(int index) {
    if (index <= 0 || index >= entries_.size()) return index;
    // Moving entry index - 1 to index swaps the two neighbours. The returned index - 1 follows the
    // moved entry.
    entries_.move(index - 1, index);
    modified_ = true;
    return index - 1;
}

int ListDocument::move_down(int index) {
    // size() - 1 excludes the last entry, which cannot move down. An empty list gives -1, so every
    // index is returned unchanged.
    if (index < 0 || index >= entries_.size() - 1) return index;
    entries_.move(index + 1, index);
    modified_ = true;
    return index + 1;
}

std::optional<ListSequenceRun> list_sequence(const QString& name, const FileExists& exists) {
    qsizetype at = 0;
    while (at < name.size() && !(name[at].isDigit() && name[at].unicode() < 128)) ++at;
    if (at == name.size()) return std::nullopt;
    qsizetype run_end = at;
    while (run_end < name.size() && name[run_end].isDigit() && name[run_end].unicode() < 128) ++run_end;
    const int digits = static_cast<int>(run_end - at);
    // Eighteen digits stay below qint64's maximum (about 9.2e18), so toLongLong cannot overflow
    // here.
    if (digits > 18) return std::nullopt;  // beyond what a number holds
    const qint64 v = name.mid(at, digits).toLongLong();
    const QString prefix = name.left(at), rest = name.mid(run_end);
    // Numbers are zero-padded to the original width: for "img007.tga", 8 becomes "img008.tga". A
    // number wider than the run is printed in full.
    auto named = [&](qint64 n) { return prefix + QString("%1").arg(n, digits, 10, QChar('0')) + rest; };
    qint64 first = v, last = v;
    QStringList members{name};
    while (first > 0 && exists(named(first - 1))) members.prepend(named(--first));
    while (exists(named(last + 1))) members << named(++last);
    // A file with no numbered neighbour on either side is not a run.
    if (first == last) return std::nullopt;
    ListSequenceRun run;
    run.entry = QString("%1%2%3*%4-%5").arg(prefix, QString(digits, '?'), rest).arg(first).arg(last);
    run.first = first;
    run.last = last;
    run.members = members;
    return run;
}

}  // namespace kvt
