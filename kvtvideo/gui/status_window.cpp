// The status window of a started program.
#include "kvtvideo/gui/status_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "kvtvideo/core/prompter.h"

namespace kvt {

namespace {

// Maps the question's buttons to what the prompter can ask, and the reply
// back to the program's answer word.
QString answer_word(const Question& q, Answer a) {
    // Any reply other than yes becomes "cancel" for ok_cancel and "no" for yes_no. Only
    // yes_no_cancel tells no apart from cancel.
    switch (q.buttons) {
        case AskButtons::ok:
            return "ok";
        case AskButtons::ok_cancel:
            return a == Answer::yes ? "ok" : "cancel";
        case AskButtons::yes_no:
            return a == Answer::yes ? "yes" : "no";
        case AskButtons::yes_no_cancel:
            return a == Answer::yes ? "yes" : a == Answer::no ? "no" : "cancel";
    }
    // Reached only when buttons holds a value outside the four cases.
    return q.default_answer;
}

}  // namespace

StatusWindow::StatusWindow(QString tool_title, Prompter& prompter, QWidget* parent)
    : QWidget(parent, Qt::Window),
      title_(std::move(tool_title)),
      prompter_(prompter),
      subtitle_(new QLabel(this)),
      status_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      log_(new QPlainTextEdit(this)),
      button_(new QPushButton("&Cancel", this)) {
    // Closing is accepted only when no program is running (see closeEvent), so the window deletes
    // itself only after its program has finished or never started. The launcher tracks it through
    // a QPointer, which then turns null.
    setAttribute(Qt::WA_DeleteOnClose);  // closing is refused while the program runs
    setWindowTitle(title_);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    subtitle_->setAlignment(Qt::AlignCenter);
    log_->setReadOnly(true);
    // The log keeps only the last 500 lines; older ones are dropped as new ones arrive.
    log_->setMaximumBlockCount(500);
    bar_->setRange(0, 100);
    // The bar stays hidden until refresh sees a percentage of 0 or more from the tracker.
    bar_->hide();
    log_->hide();  // shown once there is something to read
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addWidget(log_);
    layout->addWidget(subtitle_);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, &StatusWindow::on_button);
    // Only standard output is read while the program runs; standard error is read once, in
    // on_finished, and only when the program failed.
    connect(&process_, &QProcess::readyReadStandardOutput, this,
            [this] { feed(process_.readAllStandardOutput()); });
    connect(&process_, &QProcess::finished, this, &StatusWindow::on_finished);
    resize(480, 260);
    // Sets the title and labels from the tracker's initial state before any output arrives.
    refresh();
}

// Disconnecting first keeps the finished signal, raised while the program is being stopped, from
// reaching on_finished on a half-destroyed window. A program still running is asked to terminate,
// then killed if it has not ended within 3 s.
StatusWindow::~StatusWindow() {
    process_.disconnect();
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(1000);
    }
}

// Existence and executability are checked separately so `why` can tell them apart. waitForStarted
// blocks the caller for up to 10 s.
bool StatusWindow::start(const ToolCommand& command, const QString& folder, QString& why) {
    const QFileInfo program(command.program);
    if (!program.exists()) {
        why = QString("No program at %1.").arg(command.program);
        return false;
    }
    if (!program.isExecutable()) {
        why = QString("%1 can't be run (not executable).").arg(command.program);
        return false;
    }
    process_.setWorkingDirectory(folder);
    process_.start(command.program, command.arguments);
    if (!process_.waitForStarted(10000)) {
        why = process_.errorString();
        return false;
    }
    return true;
}

// Output is split at '\n', and the unfinished tail stays in pending_ until its line end arrives.
// For example, "a\nb" handles "a" and keeps "b". Lines that parse_record rejects are skipped.
// Parsed lines with a record keyword go to the tracker; any other parsed line is logged as plain
// text.
void StatusWindow::feed(const QByteArray& bytes) {
    // A program that writes endless text without line ends is not talking
    // records; drop what can't be a line.
    constexpr qsizetype kMaxLine = 64 * 1024;
    pending_ += bytes;
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        const auto record = parse_record(line);
        if (!record) continue;
        if (is_record_keyword(record->keyword)) {
            handle(*record);
        } else {
            // A program that writes plain text (a report) is shown as it is.
            append_log(QString::fromUtf8(line).trimmed());
            if (!isVisible()) show();
        }
    }
    // Only the unfinished tail is checked. For example, 70,000 bytes with no '\n' are thrown away,
    // and the next line then starts partway through the program's text.
    if (pending_.size() > kMaxLine) pending_.clear();
}

// The tracker turns the record into state plus an optional message and question. refresh runs
// first, so the labels are current before any notice or question blocks on the prompter.
void StatusWindow::handle(const Record& record) {
    const StatusTracker::Effect effect = tracker_.apply(record);
    refresh();
    if (effect.message) {
        append_log(effect.message->text);
        if (!isVisible()) show();
        prompter_.notice(effect.message->caption, effect.message->text, effect.message->error);
    }
    if (effect.question) ask(*effect.question);
}

// A question with only OK is shown as a notice and answered "ok" without a choice. Otherwise the
// prompter offers Cancel only for ok_cancel and yes_no_cancel, and answer_word maps its reply to
// the word sent back on standard input.
void StatusWindow::ask(const Question& q) {
    if (!isVisible()) show();
    if (q.buttons == AskButtons::ok) {
        prompter_.notice(q.caption, q.text, false);
        send(answer_line("ok"));
        return;
    }
    const bool with_cancel = q.buttons == AskButtons::yes_no_cancel || q.buttons == AskButtons::ok_cancel;
    send(answer_line(answer_word(q, prompter_.ask(q.caption, q.text, with_cancel))));
}

// Writes only while the process is running; anything sent before it starts or after it ends is
// dropped.
void StatusWindow::send(const QByteArray& line) {
    if (process_.state() == QProcess::Running) process_.write(line);
}

// An empty caption falls back to the tool title, and a negative percentage hides the bar. The
// window is shown here only before the program ends; after that, on_finished decides.
void StatusWindow::refresh() {
    const StatusState& s = tracker_.state();
    setWindowTitle(s.caption.isEmpty() ? title_ : s.caption);
    subtitle_->setText(s.subtitle);
    status_->setText(s.status);
    const int percent = tracker_.percent();
    bar_->setVisible(percent >= 0);
    if (percent >= 0) bar_->setValue(percent);
    if (s.visible && !isVisible() && !finished_) show();
}

// The remaining output is drained first, and a lone "\n" flushes a last line written without a
// line end, so a final record is not lost. finished_ is set before succeeded() is consulted below,
// because succeeded() needs it.
void StatusWindow::on_finished(int code, QProcess::ExitStatus status) {
    feed(process_.readAllStandardOutput());
    if (!pending_.isEmpty()) feed("\n");
    finished_ = true;
    crashed_ = status == QProcess::CrashExit;
    exit_code_ = code;
    const StatusState& s = tracker_.state();
    if (!s.summary.isEmpty()) append_log(QString(s.summary).replace("\r\n", "\n"));
    if (!succeeded()) {
        const QString err = QString::fromUtf8(process_.readAllStandardError()).trimmed();
        if (!err.isEmpty()) append_log(err);
        status_->setText(crashed_ ? QString("%1 stopped unexpectedly.").arg(title_)
                                  : QString("%1 failed (exit code %2).").arg(title_).arg(code));
    }
    if (succeeded() && tracker_.percent() >= 0)
        bar_->setValue(100);  // the last record counts frames before the last one
    // From now on the button closes the window instead of sending cancel.
    button_->setText("&Done");
    // A program that closed its status without asking to keep it, and did
    // fine, leaves nothing to look at.
    if (succeeded() && s.closed && !s.keep_open)
        close();
    else if (!isVisible() && (!succeeded() || s.visible))
        show();
    emit tool_finished(succeeded());
}

// While the program runs, the button only writes "cancel" to the program's input, and the program
// decides what to do. After it ends, the button closes the window, which deletes it.
void StatusWindow::on_button() {
    if (finished_) {
        close();
        return;
    }
    send("cancel\n");
}

// A close request while the program runs is passed to the program as "close" and the window stays
// open. Once finished, or with no process running, the close is accepted and WA_DeleteOnClose
// deletes the window.
void StatusWindow::closeEvent(QCloseEvent* event) {
    if (!finished_ && process_.state() == QProcess::Running) {
        send("close\n");  // the program asks whether to cancel
        event->ignore();
        return;
    }
    event->accept();
}

// The log appears with its first line of text.
void StatusWindow::append_log(const QString& text) {
    log_->appendPlainText(text);
    log_->show();
}

QString StatusWindow::status_text() const { return status_->text(); }
// isVisibleTo(this) asks about the bar itself, so the value is reported even while the whole
// window is hidden; -1 means no progress is shown.
int StatusWindow::progress_value() const { return bar_->isVisibleTo(this) ? bar_->value() : -1; }
QString StatusWindow::log_text() const { return log_->toPlainText(); }
QString StatusWindow::button_text() const { return button_->text(); }

}  // namespace kvt
