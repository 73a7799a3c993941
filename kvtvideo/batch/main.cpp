// kvtbatch: the scheduler ("KVT Batch Editor").
//   kvtbatch [list.rlst] [/D] [/N<jobs at once>] [/#owner]
// A list given is loaded; with /D it is the default list, kept saved with
// the jobs not yet done after every change, so they survive a restart.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "kvtvideo/batch/batch_server.h"
#include "kvtvideo/batch/batch_window.h"
#include "kvtvideo/batch/scheduler.h"
#include "kvtvideo/core/batch_link.h"
#include "kvtvideo/core/tool_command.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString list;
    bool default_list = false;
    int parallel = 1;
    for (const QString& arg : app.arguments().mid(1)) {
        if (!kvt::is_switch_argument(arg))
            list = arg;
        else if (arg.compare("/D", Qt::CaseInsensitive) == 0)
            default_list = true;
        else if (arg.startsWith("/N", Qt::CaseInsensitive))
            parallel = arg.mid(2).toInt();
    }
    const QString tool_dir = QCoreApplication::applicationDirPath() + "/";
    kvt::Scheduler scheduler(tool_dir);
    scheduler.set_parallel(parallel);
    kvt::BatchServer server(scheduler);
    QString error;
    if (!server.listen(error)) {
        // Another scheduler runs: hand it the list's jobs instead.
        if (!list.isEmpty() && !default_list && kvt::scheduler_answers(1000)) {
            QFile file(list);
            if (file.open(QIODevice::ReadOnly)) {
                for (const kvt::Job& job : kvt::parse_job_list(QString::fromUtf8(file.readAll()))) {
                    kvt::send_job_line(kvt::job_cd_line(job.folder), 1000);
                    kvt::send_job_line(job.line, 1000);
                }
                return 0;
            }
        }
        if (default_list) return 0;  // started only to be found, and one is there
        QMessageBox::critical(nullptr, "Notice...", error);
        return 1;
    }
    if (!list.isEmpty() && (!default_list || QFileInfo::exists(list)) && !scheduler.load(list, error)) {
        QMessageBox::critical(nullptr, "Notice...", error);
    }
    if (default_list) scheduler.set_autosave(list);
    kvt::BatchWindow window(scheduler);
    window.show();
    return app.exec();
}
