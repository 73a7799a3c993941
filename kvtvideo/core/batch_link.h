// How the front end and the scheduler find and talk to each other: a local
// socket in the user's runtime folder. Each request is one line; each gets
// one answer line.
//   "query"                 -> "answer <kSchedulerAnswer>"   (is this the scheduler?)
//   "copy\t<tag>\t<text>"   -> "reply <n>"  (n non-zero: taken; tag 1 is a job line)
// Texts travel escaped as in the programs' records.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace kvt {

inline constexpr char kSchedulerTitle[] = "KVT Batch Editor";
inline constexpr uint32_t kSchedulerAnswer = 0x4B565442;  // "KVTB"
inline constexpr uint32_t kJobTag = 1;

// The socket's path: $XDG_RUNTIME_DIR/framewright-kvtbatch, else the same name
// in a folder of the temporary folder that only this user may enter (an empty
// path when that folder belongs to someone else, so nothing connects). $FRAMEWRIGHT_BATCH_SOCKET overrides it
// (tests).
QString scheduler_socket_path();

QByteArray escape_text(const QString& text);

struct LinkRequest {
    enum class Kind { query, copy } kind = Kind::query;
    uint32_t tag = 0;
    QString text;
};
std::optional<LinkRequest> parse_link_request(const QByteArray& line);

QByteArray query_line();
QByteArray copy_line(uint32_t tag, const QString& text);

// Client side, blocking for at most `wait_ms` in total.
// Whether a scheduler answers the query with the agreed number.
bool scheduler_answers(int wait_ms);
// Sends one job line; true when the scheduler answered non-zero.
bool send_job_line(const QString& line, int wait_ms);

}  // namespace kvt
