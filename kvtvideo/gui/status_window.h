// A window per started program: shows its records (caption, status text,
// progress, messages), answers its questions on its standard input, sends
// Cancel, and shows the final summary. It stays hidden until the program
// shows its status, asks something or fails.
#pragma once

#include <QProcess>
#include <QWidget>

#include "kvtvideo/core/tool_command.h"
#include "kvtvideo/core/tool_records.h"

class QLabel;
class QProgressBar;
class QPlainTextEdit;
class QPushButton;

namespace kvt {

class Prompter;

class StatusWindow : public QWidget {
    Q_OBJECT
public:
    StatusWindow(QString tool_title, Prompter& prompter, QWidget* parent = nullptr);
    ~StatusWindow() override;

    // Starts the program in `folder`. false (and nothing runs) when it can't
    // be started; `why` then says what went wrong.
    bool start(const ToolCommand& command, const QString& folder, QString& why);

    // Feeds output bytes as if the program had written them (also used by
    // the process's output).
    void feed(const QByteArray& bytes);

    const StatusState& state() const { return tracker_.state(); }
    bool finished() const { return finished_; }
    bool succeeded() const { return finished_ && exit_code_ == 0 && !crashed_; }
    QString status_text() const;
    int progress_value() const;
    QString log_text() const;
    QString button_text() const;

signals:
    void tool_finished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void on_finished(int code, QProcess::ExitStatus status);
    void on_button();
    void handle(const Record& record);
    void ask(const Question& q);
    void refresh();
    void send(const QByteArray& line);
    void append_log(const QString& text);

    QString title_;
    Prompter& prompter_;
    QProcess process_;
    StatusTracker tracker_;
    QByteArray pending_;
    QLabel* subtitle_;
    QLabel* status_;
    QProgressBar* bar_;
    QPlainTextEdit* log_;
    QPushButton* button_;
    bool finished_ = false;
    bool crashed_ = false;
    int exit_code_ = 0;
};

}  // namespace kvt
