// Serving the link.
#include "kvtvideo/batch/batch_server.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include "kvtvideo/batch/scheduler.h"
#include "kvtvideo/core/batch_link.h"

namespace kvt {

namespace {
// A request line is short; a peer sending more without a line end is cut off.
constexpr qsizetype kMaxRequestBytes = 64 * 1024;
}  // namespace

// The job reader is given the directory the process starts in. After that, the folder of the last
// "cd" line carries over between requests.
BatchServer::BatchServer(Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler), server_(new QLocalServer(this)), reader_(QDir::currentPath()) {
    connect(server_, &QLocalServer::newConnection, this, &BatchServer::on_connection);
}

QString BatchServer::socket_path() const { return scheduler_socket_path(); }

// The steps go in this order: a missing socket path fails; a scheduler answering within 500 ms
// fails; only then is a leftover socket removed, so a live scheduler's socket is never deleted.
// UserAccessOption limits the socket to the current user.
bool BatchServer::listen(QString& error) {
    const QString path = scheduler_socket_path();
    if (path.isEmpty()) {
        error = QString("Can't make a private folder for the %1's socket in %2; set XDG_RUNTIME_DIR.")
                    .arg(kSchedulerTitle, QDir::tempPath());
        return false;
    }
    if (scheduler_answers(500)) {
        error = QString("Another %1 is already running.").arg(kSchedulerTitle);
        return false;
    }
    QLocalServer::removeServer(path);  // a socket left by a scheduler that died
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        error = QString("Can't listen on %1: %2").arg(path, server_->errorString());
        return false;
    }
    return true;
}

void BatchServer::on_connection() {
    // Every pending connection is drained. on_readable runs at once because lines may have arrived
    // before readyRead was connected.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { on_readable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        on_readable(socket);
    }
}

// Each complete line gets exactly one reply line, in order. A partial line stays buffered, and
// more than 64 KiB without a line end drops the connection.
void BatchServer::on_readable(QLocalSocket* socket) {
    while (socket->canReadLine()) socket->write(answer(socket->readLine()));
    if (socket->bytesAvailable() > kMaxRequestBytes) socket->abort();
}

// An unparsable line or any tag other than kJobTag gets "reply 0", and a query gets the answer
// number. A job text gets "reply 1" even when take yields no job to queue.
QByteArray BatchServer::answer(const QByteArray& line) {
    const auto request = parse_link_request(line);
    if (!request) return "reply 0\n";
    if (request->kind == LinkRequest::Kind::query)
        return "answer " + QByteArray::number(kSchedulerAnswer) + "\n";
    if (request->tag != kJobTag) return "reply 0\n";
    if (auto job = reader_.take(request->text)) scheduler_.add(*job);
    return "reply 1\n";
}

}  // namespace kvt
