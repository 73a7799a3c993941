// Running the queued jobs.
#include "kvtvideo/batch/scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include "kvtvideo/core/tool_records.h"

namespace kvt {

// Gives the table's state text; a value outside the four states gives an empty string.
QString job_state_text(JobState state) {
    switch (state) {
        case JobState::waiting:
            return "Waiting";
        case JobState::running:
            return "Running";
        case JobState::done:
            return "Done";
        case JobState::failed:
            return "Failed";
    }
    return {};
}

// There is one Run per started process. index follows its entry as earlier entries are removed,
// and pending keeps a stdout tail that has no line end yet.
struct Scheduler::Run {
    int index = 0;
    QProcess* process = nullptr;  // a child of the scheduler, deleted later
    QByteArray pending;           // output not yet split into lines
    QString last_message;
};

Scheduler::Scheduler(QString tool_dir, QObject* parent) : QObject(parent), tool_dir_(std::move(tool_dir)) {}

// Each process is disconnected before it is killed, so on_finished never runs during destruction.
// The wait is up to 3 s per process.
Scheduler::~Scheduler() {
    for (auto& run : runs_) {
        run->process->disconnect();
        run->process->kill();
        run->process->waitForFinished(3000);
    }
}

// The new entry is appended as waiting, autosaved and announced, then started if the scheduler is
// running and a slot is free.
void Scheduler::add(const Job& job) {
    entries_ << QueueEntry{job, JobState::waiting, {}};
    changed_now();
    pump();
}

// Out-of-range or running entries are refused. Runs at later indexes shift down by one, so they
// still name their entry: removing entry 2 turns a run at 5 into 4.
bool Scheduler::remove(int index) {
    if (index < 0 || index >= entries_.size() || entries_[index].state == JobState::running) return false;
    entries_.removeAt(index);
    for (auto& run : runs_)
        if (run->index > index) --run->index;
    changed_now();
    return true;
}

// Pausing stops only new starts; jobs already running go on to the end.
void Scheduler::set_running(bool on) {
    running_ = on;
    pump();
}

void Scheduler::set_parallel(int jobs_at_once) {
    parallel_ = std::max(1, jobs_at_once);
    pump();
}

// This is also true for an empty queue; failed and done entries count as idle.
bool Scheduler::idle() const {
    for (const QueueEntry& e : entries_)
        if (e.state == JobState::waiting || e.state == JobState::running) return false;
    return true;
}

// Every entry not done is written, including failed and running ones. QSaveFile replaces the file
// only after the whole write and commit succeed.
bool Scheduler::save(const QString& path, QString& error) const {
    QList<Job> pending;
    for (const QueueEntry& e : entries_)
        if (e.state != JobState::done) pending << e.job;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(job_list_text(pending).toUtf8()) < 0 ||
        !file.commit()) {
        error = QString("Can't save the job list %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Jobs are appended after any already queued, and then pump may start them.
bool Scheduler::load(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QString("Can't open the job list %1: %2").arg(path, file.errorString());
        return false;
    }
    // A job list is a short text; anything larger is not one.
    constexpr qint64 kMaxListBytes = 16 << 20;
    if (file.size() > kMaxListBytes) {
        error = QString("The job list %1 is too large.").arg(path);
        return false;
    }
    const QList<Job> jobs = parse_job_list(QString::fromUtf8(file.readAll()));
    for (const Job& job : jobs) entries_ << QueueEntry{job, JobState::waiting, {}};
    changed_now();
    pump();
    return true;
}

// Each change autosaves before emitting, so the list on disk follows the queue. A failed
// autosave's text is kept for the window's note.
void Scheduler::changed_now() {
    if (!autosave_.isEmpty()) {
        QString error;
        autosave_error_ = save(autosave_, error) ? QString() : error;
    }
    emit changed();
}

// Waiting entries start in queue order until runs_ reaches parallel_. A start that fails adds no
// run, so the loop moves on to the next entry. With parallel_ 2 and one run active, at most one
// more starts.
void Scheduler::pump() {
    if (!running_) return;
    for (int i = 0; i < entries_.size() && static_cast<int>(runs_.size()) < parallel_; ++i)
        if (entries_[i].state == JobState::waiting) start(i);
}

// A command that can't be built, or a program that isn't executable, marks the entry failed at
// once and emits finished without starting any process.
void Scheduler::start(int index) {
    QueueEntry& entry = entries_[index];
    QString error;
    const auto command = job_command(entry.job.line, tool_dir_, QCoreApplication::applicationPid(), error);
    if (command && !QFileInfo(command->program).isExecutable())
        error = QString("No program at %1.").arg(command->program);
    if (!error.isEmpty()) {
        entry.state = JobState::failed;
        entry.note = error;
        changed_now();
        emit finished(index);
        return;
    }
    // The Run lives on the heap, so the references the lambdas capture stay valid when runs_
    // grows. Its process is disconnected before the Run is erased.
    auto run = std::make_unique<Run>();
    run->index = index;
    run->process = new QProcess(this);
    Run& r = *run;
    runs_.push_back(std::move(run));
    entry.state = JobState::running;
    entry.note.clear();
    r.process->setWorkingDirectory(entry.job.folder);
    r.process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(r.process, &QProcess::readyReadStandardOutput, this, [this, &r] { on_output(r); });
    // Both exit and FailedToStart reach on_finished. Its state check makes any second report do
    // nothing.
    connect(r.process, &QProcess::finished, this, [this, &r](int code, QProcess::ExitStatus status) {
        on_finished(r, status == QProcess::CrashExit, code);
    });
    connect(r.process, &QProcess::errorOccurred, this, [this, &r](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) on_finished(r, true, -1);
    });
    r.process->start(command->program, command->arguments);
    changed_now();
}

// Output is split at '\n'. Status, progress, message and ask records update the note and emit
// changed, with no autosave; unparsable or other lines are skipped.
void Scheduler::on_output(Run& run) {
    run.pending += run.process->readAllStandardOutput();
    qsizetype end;
    while ((end = run.pending.indexOf('\n')) >= 0) {
        const auto record = parse_record(run.pending.left(end));
        run.pending.remove(0, end + 1);
        if (!record) continue;
        QueueEntry& entry = entries_[run.index];
        const QStringList& f = record->fields;
        if (record->keyword == "status" && !f.isEmpty())
            entry.note = f[0];
        else if (record->keyword == "progress" && f.size() >= 3)
            entry.note = f[2];
        else if (record->keyword == "message" && f.size() >= 3)
            run.last_message = entry.note = f[2];
        else if (record->keyword == "ask" && f.size() >= 4) {
            // Nobody sits at a batch: every question takes its default answer.
            run.process->write(answer_line(f[1]));
            entry.note = f[3] + " " + f[1];
        } else
            continue;
        emit changed();
    }
}

// Remaining stdout is taken first. The failure reason is the last message record, else the last
// line of stderr, else the process error string for a crash or the exit code.
void Scheduler::on_finished(Run& run, bool crashed, int exit_code) {
    const int index = run.index;
    QueueEntry& entry = entries_[index];
    if (entry.state != JobState::running) return;  // already reported
    on_output(run);
    if (crashed || exit_code != 0) {
        entry.state = JobState::failed;
        QString why = run.last_message;
        const QString err = QString::fromUtf8(run.process->readAllStandardError()).trimmed();
        if (why.isEmpty()) why = err.section('\n', -1);
        if (why.isEmpty())
            why = crashed ? run.process->errorString() : QString("exit code %1").arg(exit_code);
        entry.note = why;
    } else {
        entry.state = JobState::done;
    }
    // The Run is found by address and erased, which frees it; its process is deleted later by the
    // event loop.
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
        if (it->get() != &run) continue;
        run.process->disconnect();
        run.process->deleteLater();  // we are inside one of its signals
        runs_.erase(it);
        break;
    }
    changed_now();
    emit finished(index);
    // The freed slot lets pump start the next waiting job. became_idle is emitted only when
    // nothing is waiting or running.
    pump();
    if (idle()) emit became_idle();
}

}  // namespace kvt
