// The scheduler's queue: jobs run in the order they came, one at a time or
// several at once, each as its own process in its folder.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "kvtvideo/core/job_list.h"

class QProcess;

namespace kvt {

enum class JobState { waiting, running, done, failed };
QString job_state_text(JobState state);

struct QueueEntry {
    Job job;
    JobState state = JobState::waiting;
    QString note;  // the program's last status line, or why it failed
};

class Scheduler : public QObject {
    Q_OBJECT
public:
    explicit Scheduler(QString tool_dir, QObject* parent = nullptr);
    ~Scheduler() override;

    void add(const Job& job);
    // Removes a job that is not running.
    bool remove(int index);
    const QList<QueueEntry>& entries() const { return entries_; }

    // Whether waiting jobs are started (on by default).
    void set_running(bool on);
    bool running() const { return running_; }
    void set_parallel(int jobs_at_once);
    int parallel() const { return parallel_; }

    // Saves the jobs not yet done; loads (appends) a list. false with `error`.
    bool save(const QString& path, QString& error) const;
    bool load(const QString& path, QString& error);
    // Keeps the jobs not yet done saved in this list after every change.
    void set_autosave(const QString& path) { autosave_ = path; }
    // Why the last automatic save failed ("" when it worked).
    const QString& autosave_error() const { return autosave_error_; }

    // True when nothing waits or runs.
    bool idle() const;

signals:
    void changed();
    void finished(int index);
    void became_idle();

private:
    struct Run;
    void pump();
    void start(int index);
    void on_output(Run& run);
    void on_finished(Run& run, bool crashed, int exit_code);
    void changed_now();

    QString tool_dir_;
    QList<QueueEntry> entries_;
    std::vector<std::unique_ptr<Run>> runs_;
    bool running_ = true;
    int parallel_ = 1;
    QString autosave_;
    QString autosave_error_;
};

}  // namespace kvt
