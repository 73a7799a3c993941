// Where the scheduler's socket goes without a runtime folder: a folder of the
// temporary folder that only this user can enter, made 0700 when missing and
// refused when someone else owns it, when it is open to others, or when it is
// a link.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "kvtvideo/batch/batch_server.h"
#include "kvtvideo/batch/scheduler.h"
#include "kvtvideo/core/batch_link.h"

using namespace kvt;

namespace {

mode_t mode_of(const QString& path) {
    struct stat st {};
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace

class BatchSocket : public QObject {
    Q_OBJECT
private slots:
    void init() {
        qunsetenv("FRAMEWRIGHT_BATCH_SOCKET");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
        private_ = temp_.path() + QString("/framewright-%1").arg(::getuid());
        QDir(private_).removeRecursively();
        QFile::remove(private_);
    }
    void runtime_folder_comes_first();
    void private_folder_is_made_for_this_user_only();
    void unsafe_folders_are_refused();

private:
    QTemporaryDir temp_;
    QString private_;
};

void BatchSocket::runtime_folder_comes_first() {
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    QCOMPARE(scheduler_socket_path(), QString("/run/user/4242/framewright-kvtbatch"));
    QVERIFY(!QFileInfo::exists(private_));
}

void BatchSocket::private_folder_is_made_for_this_user_only() {
    QCOMPARE(scheduler_socket_path(), private_ + "/framewright-kvtbatch");
    const mode_t mode = mode_of(private_);
    QVERIFY(S_ISDIR(mode));
    QCOMPARE(mode & 0777, mode_t{0700});
    // Found again as it is.
    QCOMPARE(scheduler_socket_path(), private_ + "/framewright-kvtbatch");
    // The scheduler listens there.
    Scheduler scheduler(QDir::tempPath() + "/");
    BatchServer server(scheduler);
    QString error;
    QVERIFY2(server.listen(error), qPrintable(error));
}

void BatchSocket::unsafe_folders_are_refused() {
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;  // false: can't be set up here
    };
    const Case cases[] = {
        {"open to the group and others",
         [](const QString& p) { return ::mkdir(p.toLocal8Bit().constData(), 0755) == 0; }},
        {"writable by others",
         [](const QString& p) {
             return ::mkdir(p.toLocal8Bit().constData(), 0700) == 0 &&
                    ::chmod(p.toLocal8Bit().constData(), 0703) == 0;
         }},
        {"a link to a folder of ours",
         [this](const QString& p) {
             const QString target = temp_.path() + "/elsewhere";
             QDir().mkpath(target);
             ::chmod(target.toLocal8Bit().constData(), 0700);
             return ::symlink(target.toLocal8Bit().constData(), p.toLocal8Bit().constData()) == 0;
         }},
        {"a plain file", [](const QString& p) { return QFile(p).open(QIODevice::WriteOnly); }},
        {"owned by another user",
         [](const QString& p) {
             // Only the superuser can give a folder away; elsewhere this case can't be set up.
             return ::mkdir(p.toLocal8Bit().constData(), 0700) == 0 &&
                    ::chown(p.toLocal8Bit().constData(), ::getuid() == 0 ? 65534 : ::getuid(), -1) == 0 &&
                    ::getuid() == 0;
         }},
    };
    for (const Case& c : cases) {
        init();
        if (!c.make(private_)) {
            qInfo("%s: can't be set up here", c.what);
            continue;
        }
        QVERIFY2(scheduler_socket_path().isEmpty(), c.what);
        Scheduler scheduler(QDir::tempPath() + "/");
        BatchServer server(scheduler);
        QString error;
        QVERIFY2(!server.listen(error), c.what);
        QCOMPARE(error, QString("Can't make a private folder for the KVT Batch Editor's socket in %1; set "
                                "XDG_RUNTIME_DIR.")
                            .arg(QDir::tempPath()));
    }
}

QTEST_MAIN(BatchSocket)
#include "qtest_batch_socket.moc"
