// Starting the suite's programs (each with a status window) and queueing
// jobs for the scheduler.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "kvtvideo/core/tool_command.h"

class QWidget;

namespace kvt {

class Prompter;
class StatusWindow;

class ToolLauncher : public QObject {
    Q_OBJECT
public:
    ToolLauncher(QWidget* owner, Prompter& prompter, QString tool_dir);
    // Closes the status windows left (their programs are stopped).
    ~ToolLauncher() override;

    // Shows the status windows of programs still running, so the user sees
    // them (and the program stays up for them) when the main window closes.
    void show_running();

    const QString& tool_dir() const { return tool_dir_; }
    CommandBuilder builder() const;
    void set_prompter(Prompter& prompter) { prompter_ = &prompter; }

    // Starts the program in `folder`, or, with Shift or Control held, shows
    // and copies its command line without the owner switch. A program that
    // can't start gives "Error loading the <title>." (or `error_text`).
    // Returns the status window, or null when nothing was started.
    StatusWindow* run(const ToolCommand& command, const QString& title, const QString& folder,
                      const QString& error_text = {});

    // As run, for programs with windows of their own that outlive the front
    // end (the analyzer, the scheduler): no status window. false when not started.
    bool start_detached(const ToolCommand& command, const QString& title, const QString& folder,
                        const QString& error_text);

    // Sends "cd <folder>" and the job lines to the scheduler, finding or
    // starting it first. false after telling the user why.
    bool queue_jobs(const QString& folder, const QStringList& lines);
    // Finds the scheduler, starting it with the default list when none
    // answers. false after telling the user why.
    bool find_scheduler();

    // Where the scheduler keeps its default list (next to the profile).
    static QString default_list_path();

    // The keys held down, asked when a command is run (tests replace it).
    std::function<Qt::KeyboardModifiers()> modifiers;
    // How long a freshly started scheduler may take to answer.
    int scheduler_start_wait_ms = 10000;

    QList<QPointer<StatusWindow>> windows() const { return windows_; }

private:
    QWidget* owner_;
    Prompter* prompter_;
    QString tool_dir_;
    QList<QPointer<StatusWindow>> windows_;
};

}  // namespace kvt
