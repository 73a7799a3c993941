/*
 * Implements the Prompter interface with modal QMessageBox dialogs parented to owner_: notice
 * shows a one-button box with optional detail text, and ask shows a Yes/No question, with Cancel
 * when requested, and maps the pressed button to an Answer.
 */
#include "kvtvideo/gui/box_prompter.h"

#include <QMessageBox>

namespace kvt {

void BoxPrompter::notice(const QString& caption, const QString& text, bool error, const QString& detail) {
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, caption, text, QMessageBox::Ok,
                    owner_);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

Answer BoxPrompter::ask(const QString& caption, const QString& text, bool with_cancel) {
    auto buttons = QMessageBox::Yes | QMessageBox::No;
    if (with_cancel) buttons |= QMessageBox::Cancel;
    const auto pressed = QMessageBox::question(owner_, caption, text, buttons);
    if (pressed == QMessageBox::Yes) return Answer::yes;
    if (pressed == QMessageBox::No) return Answer::no;
    // Any other close of the box counts as cancel when Cancel was offered, and as no otherwise.
    return with_cancel ? Answer::cancel : Answer::no;
}

}  // namespace kvt
