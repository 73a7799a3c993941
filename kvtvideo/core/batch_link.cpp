// The local-socket link to the scheduler.
#include "kvtvideo/core/batch_link.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>

#include "kvtvideo/core/tool_records.h"

namespace kvt {

namespace {
// Without a runtime folder the socket lives in a folder of the temporary
// folder that only this user can enter. A name another user created first, or
// a link, is not used: the socket would then be theirs to listen on.
QString private_temp_dir() {
    // The folder name carries the numeric user id, so each user has a distinct candidate: uid 1000
    // gives "<temp>/framewright-1000".
    const QByteArray dir = (QDir::tempPath() + QString("/framewright-%1").arg(::getuid())).toLocal8Bit();
    // An existing folder (EEXIST) is accepted here only so that the checks below can inspect it;
    // any other mkdir failure gives an empty path.
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat does not follow a link, so a symbolic link fails S_ISDIR. The folder must also belong
    // to this user and have no group or other permission bits; a mode of 0755, for example, is
    // refused.
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return QString::fromLocal8Bit(dir);
}
}  // namespace

QString scheduler_socket_path() {
    // An empty variable counts as unset, so the runtime folder is tried next.
    const QByteArray forced = qgetenv("FRAMEWRIGHT_BATCH_SOCKET");
    if (!forced.isEmpty()) return QString::fromLocal8Bit(forced);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return QString::fromLocal8Bit(runtime) + "/framewright-kvtbatch";
    const QString dir = private_temp_dir();
    // The empty path from a refused folder is passed through unchanged to callers.
    return dir.isEmpty() ? QString() : dir + "/framewright-kvtbatch";
}

QByteArray escape_text(const QString& text) {
    QByteArray out;
    // Escaping works byte by byte on the UTF-8 form. Every byte of a multibyte character is 128 or
    // above, so those bytes pass through untouched.
    for (const char c : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        // The unsigned copy `b` keeps bytes above 127 from testing as negative control bytes. Byte
        // 0x05 gives number() "5", which is padded to "\x05".
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (b < 32 || b == 127)
            out += QByteArray("\\x") + QByteArray::number(b, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

QByteArray query_line() { return "query\n"; }

QByteArray copy_line(uint32_t tag, const QString& text) {
    return "copy\t" + QByteArray::number(tag) + "\t" + escape_text(text) + "\n";
}

std::optional<LinkRequest> parse_link_request(const QByteArray& raw) {
    QByteArray line = raw;
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line == "query") return LinkRequest{};
    // escape_text turns tabs into "\t", so a well-formed copy line splits into exactly three
    // fields.
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() != 3 || parts[0] != "copy") return std::nullopt;
    bool ok = false;
    // A tag that is not a plain unsigned number rejects the whole request.
    const uint32_t tag = parts[1].toUInt(&ok);
    if (!ok) return std::nullopt;
    return LinkRequest{LinkRequest::Kind::copy, tag, unescape_field(parts[2])};
}

namespace {

// One request and its answer line over a fresh connection.
std::optional<QByteArray> exchange(const QByteArray& request, int wait_ms) {
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(scheduler_socket_path());
    // left() is what remains of the single total budget, never below 1 ms. Each wait shares one
    // deadline instead of getting wait_ms of its own.
    auto left = [&] { return std::max(1, wait_ms - static_cast<int>(clock.elapsed())); };
    if (!socket.waitForConnected(left())) return std::nullopt;
    socket.write(request);
    if (!socket.waitForBytesWritten(left())) return std::nullopt;
    // Data may arrive in pieces, so this keeps waiting until a whole line is buffered or the
    // budget is spent.
    while (!socket.canReadLine()) {
        if (clock.elapsed() >= wait_ms || !socket.waitForReadyRead(left())) return std::nullopt;
    }
    // trimmed() drops the newline, so callers compare the bare text.
    return socket.readLine().trimmed();
}

}  // namespace

bool scheduler_answers(int wait_ms) {
    const auto reply = exchange(query_line(), wait_ms);
    // Only the exact text "answer " followed by the agreed number in decimal counts. Any other
    // server on that path is not taken for the scheduler.
    return reply && *reply == "answer " + QByteArray::number(kSchedulerAnswer);
}

bool send_job_line(const QString& line, int wait_ms) {
    QElapsedTimer clock;
    clock.start();
    do {
        const auto reply =
            exchange(copy_line(kJobTag, line), std::max(50, wait_ms - static_cast<int>(clock.elapsed())));
        // "reply 0", or a number toLongLong cannot read (which gives 0), counts as not taken and
        // is retried.
        if (reply && reply->startsWith("reply ") && reply->mid(6).toLongLong() != 0) return true;
        QThread::msleep(20);  // not listening yet: try again shortly
    } while (clock.elapsed() < wait_ms);
    return false;
}

}  // namespace kvt
