// Message boxes and questions shown with QMessageBox.
#pragma once

#include "kvtvideo/core/prompter.h"

class QWidget;

namespace kvt {

class BoxPrompter : public Prompter {
public:
    explicit BoxPrompter(QWidget* owner) : owner_(owner) {}
    void notice(const QString& caption, const QString& text, bool error, const QString& detail) override;
    Answer ask(const QString& caption, const QString& text, bool with_cancel) override;

private:
    QWidget* owner_;
};

}  // namespace kvt
