// Parsing the programs' records.
#include "kvtvideo/core/tool_records.h"

namespace kvt {

namespace {

// Returns -1 for anything outside 0-9, a-f and A-F, and the caller tests for that.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An unknown button word gives nothing, and apply then drops the whole question.
std::optional<AskButtons> buttons_of(const QString& word) {
    if (word == "ok") return AskButtons::ok;
    if (word == "okcancel") return AskButtons::ok_cancel;
    if (word == "yesno") return AskButtons::yes_no;
    if (word == "yesnocancel") return AskButtons::yes_no_cancel;
    return std::nullopt;
}

// value is written even when the text is rejected; only non-numbers and negative counts return
// false.
bool read_count(const QString& text, qint64& value) {
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= 0;
}

}  // namespace

bool is_record_keyword(const QString& word) {
    static const QStringList kKeywords = {"open",    "show", "status", "progress", "message", "ask",
                                          "summary", "data", "close",  "dialog",   "done",    "end"};
    return kKeywords.contains(word);
}

QString unescape_field(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char e = field[++i];
        switch (e) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x':
                // \x needs two hex digits after it; otherwise a plain x is written and the
                // following characters are read normally.
                if (i + 2 < field.size() && hex_digit(field[i + 1]) >= 0 && hex_digit(field[i + 2]) >= 0) {
                    out += static_cast<char>(hex_digit(field[i + 1]) * 16 + hex_digit(field[i + 2]));
                    i += 2;
                } else {
                    out += 'x';
                }
                break;
            default:
                out += e;
                break;
        }
    }
    // Bytes are collected first and decoded as UTF-8 only at the end, so several \x bytes can form
    // one multibyte character.
    return QString::fromUtf8(out);
}

std::optional<Record> parse_record(const QByteArray& line) {
    QByteArray bytes = line;
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    if (bytes.isEmpty()) return std::nullopt;
    // The keyword is the first tab-separated part and is not unescaped; a line with no tab gives a
    // record with no fields.
    const QList<QByteArray> parts = bytes.split('\t');
    Record r{QString::fromUtf8(parts[0]), {}};
    for (qsizetype i = 1; i < parts.size(); ++i) r.fields << unescape_field(parts[i]);
    return r;
}

// A record with fewer fields than its keyword needs, or with an unknown keyword, falls through
// every branch and changes nothing.
StatusTracker::Effect StatusTracker::apply(const Record& r) {
    Effect effect;
    const QStringList& f = r.fields;
    if ((r.keyword == "open" || r.keyword == "show") && f.size() >= 2) {
        state_.caption = f[0];
        state_.subtitle = f[1];
        if (r.keyword == "show") state_.visible = true;
    } else if (r.keyword == "status" && f.size() >= 1) {
        state_.status = f[0];
        state_.visible = true;
    } else if (r.keyword == "progress" && f.size() >= 3) {
        qint64 done = 0, total = 0;
        // The bar moves only when both counts are non-negative numbers and done <= total, while
        // the status text always updates: "progress\t5\t3\tx" shows x but keeps the old counts.
        if (read_count(f[0], done) && read_count(f[1], total) && done <= total) {
            state_.done = done;
            state_.total = total;
        }
        state_.status = f[2];
        state_.visible = true;
    } else if (r.keyword == "message" && f.size() >= 3) {
        // Messages and questions leave the state alone and go back to the caller to show.
        effect.message = ToolMessage{f[0] == "error", f[1], f[2]};
    } else if (r.keyword == "ask" && f.size() >= 4) {
        if (const auto buttons = buttons_of(f[0])) effect.question = Question{*buttons, f[1], f[2], f[3]};
    } else if (r.keyword == "summary" && f.size() >= 1) {
        state_.summary = f[0];
    } else if (r.keyword == "close" && f.size() >= 1) {
        // Only the exact text "1" keeps the window open; any other value lets it close.
        state_.keep_open = f[0] == "1";
        state_.closed = true;
    } else if (r.keyword == "dialog" && f.size() >= 1) {
        state_.caption = f[0];
    } else if (r.keyword == "done" && f.size() >= 1) {
        state_.caption = f[0];
    }
    return effect;
}

int StatusTracker::percent() const {
    if (state_.total <= 0) return -1;
    // Integer division truncates: done 3 of total 8 gives 300 / 8 = 37.
    return static_cast<int>(state_.done * 100 / state_.total);
}

// The word is written as given, without escaping.
QByteArray answer_line(const QString& word) { return "answer\t" + word.toUtf8() + "\n"; }

}  // namespace kvt
