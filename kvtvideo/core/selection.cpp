// Reading and checking the selection.
#include "kvtvideo/core/selection.h"

#include <vector>

#include "kvt_strings.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/prompter.h"

namespace kvt {

// Splits the selection text into file names and joins names back into one quoted string. It also
// checks how many names were chosen, asking whether to run a batch when more than one is allowed.
// List files are recognised by their ".lst" or ".list" ending, in any letter case.
QStringList selection_names(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    // Text without a leading quote is one name, even if it holds blanks.
    if (!trimmed.startsWith('"')) return {trimmed};
    // The switch-line reader of the suite takes the quoted names off one by one.
    const QByteArray bytes = trimmed.toUtf8();
    std::vector<char> line(bytes.begin(), bytes.end());
    line.push_back(0);
    // The item buffer is as long as the whole line, so any single name fits in it.
    std::vector<char> item(line.size());
    QStringList names;
    for (;;) {
        GetAndRemoveFirstQuoted(item.data(), line.data());
        // An empty item means no quoted names are left.
        if (!item[0]) break;
        names << QString::fromUtf8(item.data());
    }
    return names;
}

QString selection_text(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names) quoted << '"' + n + '"';
    return quoted.join(' ');
}

SelectionCheck check_selection(const QStringList& names, bool batch_ok, Prompter& prompter) {
    if (names.isEmpty()) {
        prompter.notice(text::kNoticeCaption, text::kNoFile, true);
        return SelectionCheck::stop;
    }
    if (names.size() == 1) return SelectionCheck::single;
    if (batch_ok) {
        // Yes gives a batch and Cancel stops. No falls through to the single-file notice below.
        switch (prompter.ask(text::kBatchCaption, text::kBatchQuestion, true)) {
            case Answer::yes:
                return SelectionCheck::batch;
            case Answer::cancel:
                return SelectionCheck::stop;
            case Answer::no:
                break;
        }
    }
    // Reached when several names were chosen and either batches are not allowed or the user
    // answered No.
    prompter.notice(text::kNoticeCaption, text::kSingleFileOnly, false);
    return SelectionCheck::stop;
}

bool is_list_name(const QString& name) {
    return name.endsWith(".lst", Qt::CaseInsensitive) || name.endsWith(".list", Qt::CaseInsensitive);
}

}  // namespace kvt
