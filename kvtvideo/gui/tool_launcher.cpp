// Running commands and queueing jobs.
#include "kvtvideo/gui/tool_launcher.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

#include "kvtutil/util/profile.h"
#include "kvtvideo/core/batch_link.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/prompter.h"
#include "kvtvideo/gui/status_window.h"

namespace kvt {

namespace {
// A scheduler already running answers at once; one second is plenty.
constexpr int kSearchMs = 1000;
}  // namespace

// The QObject parent is the owner, so the launcher is deleted with it. modifiers reads the
// keyboard state at the moment a command is run.
ToolLauncher::ToolLauncher(QWidget* owner, Prompter& prompter, QString tool_dir)
    : QObject(owner),
      modifiers([] { return QGuiApplication::queryKeyboardModifiers(); }),
      owner_(owner),
      prompter_(&prompter),
      tool_dir_(std::move(tool_dir)) {}

// Windows already closed have deleted themselves and show as null QPointers. Deleting a window
// whose program still runs stops that program in StatusWindow's destructor.
ToolLauncher::~ToolLauncher() {
    for (const QPointer<StatusWindow>& w : windows_) delete w.data();
}

void ToolLauncher::show_running() {
    for (const QPointer<StatusWindow>& w : windows_)
        if (w && !w->finished()) w->show();
}

// Each command is built with the tool folder and this process's id.
CommandBuilder ToolLauncher::builder() const {
    return CommandBuilder(tool_dir_, QCoreApplication::applicationPid());
}

// With Shift or Control held, the command text is copied to the clipboard and shown, and nothing
// starts. The status window has no parent, so it outlives the main window. When its program fails
// to start it is deleted, and `why` goes with the notice as its detail.
StatusWindow* ToolLauncher::run(const ToolCommand& command, const QString& title, const QString& folder,
                                const QString& error_text) {
    if (modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        const QString text = command.text_without_owner();
        QGuiApplication::clipboard()->setText(text);
        prompter_->notice(QString(text::kCommandCaption).arg(title), text, false);
        return nullptr;
    }
    // Status windows are windows of their own: closing the main window
    // leaves them (and their programs) until the user closes them.
    auto* window = new StatusWindow(title, *prompter_);
    QString why;
    if (!window->start(command, folder, why)) {
        delete window;
        const QString message =
            error_text.isEmpty() ? QString(text::kErrorLoadingTool).arg(title) : error_text;
        prompter_->notice(text::kNoticeCaption, message, true, why);
        return nullptr;
    }
    // Drops entries whose windows have already deleted themselves, so the list does not grow with
    // each run.
    windows_.removeAll(nullptr);
    windows_ << window;
    return window;
}

// Uses the same Shift/Control preview as run. Only executability is checked, so a missing program
// is also reported as "No program at …". The notice uses error_text as given, with no default.
bool ToolLauncher::start_detached(const ToolCommand& command, const QString& title, const QString& folder,
                                  const QString& error_text) {
    if (modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        const QString text = command.text_without_owner();
        QGuiApplication::clipboard()->setText(text);
        prompter_->notice(QString(text::kCommandCaption).arg(title), text, false);
        return false;
    }
    QString why;
    if (!QFileInfo(command.program).isExecutable())
        why = QString("No program at %1.").arg(command.program);
    else if (!QProcess::startDetached(command.program, command.arguments, folder))
        why = "It could not be started.";
    if (why.isEmpty()) return true;
    prompter_->notice(text::kNoticeCaption, error_text, true, why);
    return false;
}

// Uses the folder of the profile file, or the home folder when there is no profile path.
QString ToolLauncher::default_list_path() {
    const QString profile = QString::fromStdString(fw::profile_path());
    const QString dir = profile.isEmpty() ? QDir::homePath() : QFileInfo(profile).absolutePath();
    return dir + "/Default.rlst";
}

// A scheduler already running answers the first one-second probe. Otherwise the folder for the
// default list is created, the scheduler is started detached on that list, and it is polled for up
// to scheduler_start_wait_ms. Between polls, events are processed but user input is excluded, so
// the window repaints but no new action can start during the wait.
bool ToolLauncher::find_scheduler() {
    if (scheduler_answers(kSearchMs)) return true;
    QDir().mkpath(QFileInfo(default_list_path()).absolutePath());
    const ToolCommand start = builder().default_scheduler(default_list_path());
    if (!QFileInfo(start.program).isExecutable() ||
        !QProcess::startDetached(start.program, start.arguments)) {
        prompter_->notice(text::kNoticeCaption, text::kErrorLoadingScheduler, true,
                          QString("No program at %1.").arg(start.program));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < scheduler_start_wait_ms) {
        if (scheduler_answers(200)) return true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
    prompter_->notice(text::kNoticeCaption, text::kSchedulerSilent, true);
    return false;
}

// The folder line goes first, so the scheduler runs the job lines in that folder. Sending stops at
// the first line the scheduler does not take, and that line is named in the notice. Lines sent
// before it stay queued.
bool ToolLauncher::queue_jobs(const QString& folder, const QStringList& lines) {
    if (!find_scheduler()) return false;
    QStringList all{job_cd_line(folder)};
    all << lines;
    for (const QString& line : all) {
        if (!send_job_line(line, kSearchMs)) {
            prompter_->notice(text::kNoticeCaption, text::kSchedulerSilent, true, line);
            return false;
        }
    }
    return true;
}

}  // namespace kvt
