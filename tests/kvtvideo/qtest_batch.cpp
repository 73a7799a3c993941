// The scheduler: jobs of the real orvo program run in order, a failing job
// does not stop the queue, the front end queues jobs to a running kvtbatch,
// and a saved queue is loaded and run by a freshly started kvtbatch.
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "kvtvideo/batch/scheduler.h"
#include "kvtvideo/core/batch_link.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/gui/main_window.h"
#include "kvtvideo/gui/tool_launcher.h"
#include "support/scripted_prompter.h"

using namespace kvt;

namespace {

// Ends in a slash, so program names can be appended directly.
const QString kBin = QString(FW_BIN_DIR) + "/";
constexpr int kJobWaitMs = 600000;  // a guard against hanging, not a speed check

// Names run clip_a.y4m, clip_b.y4m and so on: i = 1 gives 'a'. Counts above 26 would leave the
// letters.
QStringList make_clips(const QTemporaryDir& dir, int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i) {
        const QString name = QString("clip_%1.y4m").arg(QChar('a' + i - 1));
        kvttest::write_y4m(dir.filePath(name), 32, 16, 3);
        names << name;
    }
    return names;
}

// For example, clip_a.y4m gives: Orvo "clip_a.y4m" "clip_a.orv". The replace works on a copy, so
// name is left unchanged.
QString orvo_job(const QString& name) {
    return QString("Orvo \"%1\" \"%2\"").arg(name, QString(name).replace(".y4m", ".orv"));
}

// A kvtbatch process that is stopped when the test ends.
struct BatchProgram {
    QProcess process;
    // Returns true only once the scheduler answers within 200 ms, polled for up to 30 s. This
    // stops a test from sending jobs before the socket is listening.
    bool start(const QStringList& args) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(kBin + "kvtbatch", args);
        if (!process.waitForStarted(20000)) return false;
        return QTest::qWaitFor([] { return scheduler_answers(200); }, 30000);
    }
    // The process is asked to stop first and killed only if it has not exited after 10 s.
    ~BatchProgram() {
        process.terminate();
        if (!process.waitForFinished(10000)) process.kill();
    }
};

}  // namespace

class Batch : public QObject {
    Q_OBJECT
private slots:
    // Socket and config are pointed into a temporary directory kept for the whole run, so no test
    // touches the user's own files.
    void initTestCase() {
        qputenv("FRAMEWRIGHT_BATCH_SOCKET", socket_dir_.filePath("batch.sock").toLocal8Bit());
        qputenv("FRAMEWRIGHT_CONFIG", socket_dir_.filePath("framewright.ini").toLocal8Bit());
        QVERIFY(QFileInfo(kBin + "orvo").isExecutable());
    }
    void runs_jobs_in_order_past_a_failure();
    void runs_several_at_once_when_asked();
    void no_scheduler_means_no_answer();
    void front_end_queues_jobs_to_the_scheduler();
    void saved_queue_runs_after_a_restart();

private:
    QTemporaryDir socket_dir_;
};

// Five jobs, two of which fail: a missing input, and a program name the scheduler does not know.
// Each finished signal carries the job's index, so the order of signals proves the jobs ran in
// sequence.
void Batch::runs_jobs_in_order_past_a_failure() {
    QTemporaryDir dir;
    const QStringList clips = make_clips(dir, 3);
    Scheduler scheduler(kBin);
    // Stopped before adding, so nothing starts until every job is queued and the first can be seen
    // waiting.
    scheduler.set_running(false);
    QSignalSpy finished(&scheduler, &Scheduler::finished);
    scheduler.add({dir.path(), orvo_job(clips[0])});
    scheduler.add({dir.path(), "Orvo \"missing.y4m\" \"missing.orv\""});
    scheduler.add({dir.path(), orvo_job(clips[1])});
    scheduler.add({dir.path(), "Format \"c:\""});
    scheduler.add({dir.path(), orvo_job(clips[2])});
    QCOMPARE(scheduler.entries()[0].state, JobState::waiting);
    scheduler.set_running(true);
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.idle(), kJobWaitMs);
    QList<int> order;
    for (const auto& args : finished) order << args[0].toInt();
    QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4}));
    const JobState want[] = {JobState::done, JobState::failed, JobState::done, JobState::failed,
                             JobState::done};
    for (int i = 0; i < 5; ++i) QCOMPARE(scheduler.entries()[i].state, want[i]);
    QVERIFY(!scheduler.entries()[1].note.isEmpty());  // why it failed, from the program
    QCOMPARE(scheduler.entries()[3].note, QString("Unknown program in job line: Format"));
    for (const QString& c : clips)
        QVERIFY(QFileInfo(dir.filePath(QString(c).replace(".y4m", ".orv"))).size() > 0);
    QVERIFY(!QFileInfo::exists(dir.filePath("missing.orv")));
}

// Read straight after set_running(true): exactly two jobs must already be running, not one and not
// all four.
void Batch::runs_several_at_once_when_asked() {
    QTemporaryDir dir;
    const QStringList clips = make_clips(dir, 4);
    Scheduler scheduler(kBin);
    scheduler.set_running(false);
    for (const QString& c : clips) scheduler.add({dir.path(), orvo_job(c)});
    scheduler.set_parallel(2);
    scheduler.set_running(true);
    int running = 0;
    for (const QueueEntry& e : scheduler.entries()) running += e.state == JobState::running;
    QCOMPARE(running, 2);
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.idle(), kJobWaitMs);
    for (const QueueEntry& e : scheduler.entries()) QCOMPARE(e.state, JobState::done);
}

// No kvtbatch may be running here; each BatchProgram stops its process when its test ends.
void Batch::no_scheduler_means_no_answer() {
    QVERIFY(!scheduler_answers(300));
    QVERIFY(!send_job_line("Orvo \"a\" \"b\"", 300));
}

void Batch::front_end_queues_jobs_to_the_scheduler() {
    QTemporaryDir dir;
    const QStringList clips = make_clips(dir, 3);
    const QString list = dir.filePath("Default.rlst");
    BatchProgram batch;
    QVERIFY(batch.start({list, "/D"}));

    Settings settings;
    settings.path = dir.path();
    settings.orvo_comp = "/d200000";
    MainWindow window(settings, kBin, {});
    kvttest::ScriptedPrompter prompter;
    // One scripted answer: yes to the batch question, so the jobs go to kvtbatch instead of
    // running in the window.
    prompter.answers = {Answer::yes};  // batch process them one by one
    window.set_prompter(prompter);
    window.select(clips);
    window.button("&Orvo")->click();
    QCOMPARE(prompter.texts(), QStringList{text::kBatchQuestion});
    for (const QString& c : clips)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath(QString(c).replace(".y4m", ".orv"))).size() > 0,
                                 kJobWaitMs);
    // Every job done: the kept default list holds nothing left to do.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(list).exists() && QFileInfo(list).size() == 0, kJobWaitMs);
}

// The first scheduler lives only inside the block, so it is gone before kvtbatch starts. The saved
// file must be a "cd" line followed by the job lines in queue order.
void Batch::saved_queue_runs_after_a_restart() {
    QTemporaryDir dir;
    const QStringList clips = make_clips(dir, 3);
    const QString list = dir.filePath("queue.rlst");
    {
        Scheduler first(kBin);
        first.set_running(false);  // nothing runs before the "restart"
        for (const QString& c : clips) first.add({dir.path(), orvo_job(c)});
        QString error;
        QVERIFY(first.save(list, error));
    }
    QFile saved(list);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), "cd " + dir.path() + "\n" + orvo_job(clips[0]) + "\n" +
                                                     orvo_job(clips[1]) + "\n" + orvo_job(clips[2]) + "\n");
    // No output may exist yet, proving the first scheduler ran nothing and kvtbatch produced every
    // file.
    for (const QString& c : clips)
        QVERIFY(!QFileInfo::exists(dir.filePath(QString(c).replace(".y4m", ".orv"))));

    BatchProgram batch;
    QVERIFY(batch.start({list}));
    for (const QString& c : clips)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath(QString(c).replace(".y4m", ".orv"))).size() > 0,
                                 kJobWaitMs);
}

QTEST_MAIN(Batch)
#include "qtest_batch.moc"
