// The scheduler's end of the local-socket link: answers the query and turns
// tag-1 texts into queued jobs.
#pragma once

#include <QObject>
#include <QString>

#include "kvtvideo/core/job_list.h"

class QLocalServer;
class QLocalSocket;

namespace kvt {

class Scheduler;

class BatchServer : public QObject {
    Q_OBJECT
public:
    BatchServer(Scheduler& scheduler, QObject* parent = nullptr);
    // Listens on the link's socket. false with `error` when another
    // scheduler answers there or the socket can't be made.
    bool listen(QString& error);
    QString socket_path() const;

private:
    void on_connection();
    void on_readable(QLocalSocket* socket);
    QByteArray answer(const QByteArray& line);

    Scheduler& scheduler_;
    QLocalServer* server_;
    JobReader reader_;  // the folder of the last "cd" line carries over
};

}  // namespace kvt
