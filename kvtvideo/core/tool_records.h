// The one-line records a program started with /# writes on its standard
// output, and the state of its status window built from them.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kvt {

struct Record {
    QString keyword;
    QStringList fields;  // unescaped
};

// One line (without its line end); nothing for an empty line.
std::optional<Record> parse_record(const QByteArray& line);

// Whether the word is one of the records' keywords.
bool is_record_keyword(const QString& word);

// Escaping of one field as the programs write it.
QString unescape_field(const QByteArray& field);

enum class AskButtons { ok, ok_cancel, yes_no, yes_no_cancel };

struct Question {
    AskButtons buttons = AskButtons::yes_no;
    QString default_answer;  // "yes", "no", "ok" or "cancel"
    QString caption;
    QString text;
};

struct ToolMessage {
    bool error = false;
    QString caption;
    QString text;
};

// What the status window shows.
struct StatusState {
    QString caption;
    QString subtitle;
    QString status = "Loading...";
    qint64 done = 0;
    qint64 total = 0;  // 0: no progress known
    bool visible = false;
    QString summary;
    bool keep_open = true;  // "close 1": show Done and wait for the user
    bool closed = false;    // the program sent its close record
};

// Applies records to the state. A question or message is handed back for
// the window to show; unknown records and malformed ones are ignored (a
// newer program may send more).
class StatusTracker {
public:
    struct Effect {
        std::optional<Question> question;
        std::optional<ToolMessage> message;
    };
    Effect apply(const Record& record);
    const StatusState& state() const { return state_; }
    // Percent for a progress bar, or -1 when unknown.
    int percent() const;

private:
    StatusState state_;
};

// The answer line for standard input: "answer\t<word>\n".
QByteArray answer_line(const QString& word);

}  // namespace kvt
