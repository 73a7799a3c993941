// Shared frame of the compressor and converter dialogs.
#include "kvtvideo/gui/dialogs/compress_parts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/options/compress_switch_line.h"
#include "kvtvideo/core/prompter.h"

namespace kvt {

// Sets only the title. Derived constructors must call build_frame before the output box, the
// overwrite box or any button exists.
CompressDialogBase::CompressDialogBase(const QString& title, Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setWindowTitle(title);
}

// The lookup uses the exact label text, including the & accelerator marks, so "Ba&tch" works and
// "Batch" does not. An unknown label gives nullptr.
QPushButton* CompressDialogBase::button(const QString& label) const {
    const auto it = buttons_.find(label);
    return it == buttons_.end() ? nullptr : it->second;
}

QString output_group_title(bool batch) {
    return batch ? " &Output directory info: " : " &Output file info: ";
}

// The output group is inserted at index 0 of body and the button row is appended at the end. A
// derived constructor can therefore add its own controls to body first. setup is kept for
// close_with and the browse handler.
void CompressDialogBase::build_frame(QVBoxLayout* body, const QString& run_label,
                                     const OutputBoxSetup& setup) {
    setup_ = setup;
    auto* group = new QGroupBox(output_group_title(setup.batch), this);
    auto* row = new QHBoxLayout(group);
    output_edit_ = new QLineEdit(setup.output, group);
    auto* browse = new QPushButton("Browse...", group);
    overwrite_ = new QCheckBox("Automatic overwrite?", group);
    row->addWidget(output_edit_, 1);
    row->addWidget(browse);
    row->addWidget(overwrite_);
    body->insertWidget(0, group);
    add_button("Browse...", browse);
    // In batch mode Browse picks a directory; in single mode it uses the derived save dialog. A
    // cancelled picker returns an empty string, which leaves the box unchanged.
    connect(browse, &QPushButton::clicked, this, [this] {
        QString chosen;
        if (setup_.batch)
            chosen = QFileDialog::getExistingDirectory(this, "Choose the output directory...",
                                                       output_edit_->text());
        else
            chosen = browse_output(output_edit_->text());
        if (!chosen.isEmpty()) output_edit_->setText(chosen);
    });

    auto* buttons = new QHBoxLayout;
    // Each label is also its key in buttons_. run_label must differ from the other labels, or
    // add_button would overwrite that entry.
    const QString labels[] = {run_label,         "Ba&tch", "&Cancel", "&Defaults",
                              "Scaling type...", "&Help",  "FA&Qs"};
    for (const QString& label : labels) {
        auto* b = new QPushButton(label, this);
        buttons->addWidget(b);
        add_button(label, b);
    }
    body->addLayout(buttons);
    QPushButton* run = button(run_label);
    run->setDefault(true);
    // In batch mode the run button is disabled, so only Batch can close the dialog with a request.
    run->setEnabled(!setup.batch);
    connect(run, &QPushButton::clicked, this, [this] { close_with(DialogAction::run); });
    connect(button("Ba&tch"), &QPushButton::clicked, this, [this] { close_with(DialogAction::queue); });
    connect(button("&Cancel"), &QPushButton::clicked, this, [this] { close_with(DialogAction::cancel); });
    connect(button("&Defaults"), &QPushButton::clicked, this, [this] { restore_defaults(); });
    connect(button("Scaling type..."), &QPushButton::clicked, this, &CompressDialogBase::choose_scaling_type);
    connect(button("&Help"), &QPushButton::clicked, this, [this] { open_page(false); });
    connect(button("FA&Qs"), &QPushButton::clicked, this, [this] { open_page(true); });
}

// Cancel skips the output check. For run or queue, an empty trimmed output shows the notice and
// leaves the dialog open. In single mode "clip" with extension ".avi" becomes "clip.avi", while
// "clip.mpg" is kept as typed.
void CompressDialogBase::close_with(DialogAction action) {
    if (action != DialogAction::cancel) {
        QString out = output_edit_->text().trimmed();
        if (out.isEmpty()) {
            prompter_.notice(text::kNoticeCaption, setup_.empty_notice, false);
            return;
        }
        if (!setup_.batch && QFileInfo(out).suffix().isEmpty()) out += setup_.extension;
        output_ = out;
    }
    // Cancel keeps the edits too: the string is saved either way.
    options_ = build_options();
    // action_ and options_ are set before accept or reject ends exec, so the caller can read them
    // once exec returns.
    action_ = action;
    if (action == DialogAction::cancel)
        reject();
    else
        accept();
}

// Shows the first three entries of kScalingTypes as checkable items, with the current type marked.
// The chosen item's index becomes scaling_type_.
void CompressDialogBase::choose_scaling_type() {
    QMenu menu(this);
    for (int i = 0; i < 3; ++i) {
        QAction* a = menu.addAction(kScalingTypes[i]);
        a->setCheckable(true);
        a->setChecked(i == scaling_type_);
        a->setData(i);
    }
    // Dismissing the menu keeps the type.
    if (QAction* chosen = menu.exec(QCursor::pos())) scaling_type_ = chosen->data().toInt();
}

void CompressDialogBase::open_page(bool faq) {
    // The help page is help_dir + "orvoh" + help_topic + ".htm", opened at the START anchor; for
    // topic "con" that is "orvohcon.htm#START". The FAQ page is help_dir + faq_page with no
    // anchor. If the file is missing or cannot be opened, the user gets kHelpMissing with the
    // path.
    const QString page = help_dir + (faq ? faq_page : "orvoh" + help_topic + ".htm");
    QUrl url = QUrl::fromLocalFile(page);
    if (!faq) url.setFragment("START");
    if (!QFileInfo::exists(page) || !QDesktopServices::openUrl(url))
        prompter_.notice(text::kNoticeCaption, text::kHelpMissing, true, page);
}

// Uses the first four entries of save_filter_entries as two description and pattern pairs, joined
// with ";;".
QString save_dialog_filter(int kind) {
    const QStringList e = save_filter_entries(kind);
    return qt_filter(e[0], e[1]) + ";;" + qt_filter(e[2], e[3]);
}

// The label goes in column and the box in column + 1. Making the box the label's buddy lets the
// label's accelerator focus it. The grid must already belong to a widget.
QLineEdit* add_edit(QGridLayout* grid, int row, int column, const QString& label) {
    auto* parent = grid->parentWidget();
    auto* l = new QLabel(label, parent);
    auto* e = new QLineEdit(parent);
    e->setMinimumWidth(70);
    l->setBuddy(e);
    grid->addWidget(l, row, column);
    grid->addWidget(e, row, column + 1);
    return e;
}

// Turning one button on clears the others. Turning the checked one off leaves none checked, which
// an exclusive QButtonGroup would not allow. Each handler holds its own copy of the list.
void make_optional_choice(const QList<QAbstractButton*>& buttons) {
    for (QAbstractButton* b : buttons) {
        b->setCheckable(true);
        QObject::connect(b, &QAbstractButton::toggled, b, [b, buttons](bool on) {
            if (!on) return;
            for (QAbstractButton* other : buttons)
                if (other != b) other->setChecked(false);
        });
    }
}

// Returns the first checked button's index, or -1 when none is checked.
int checked_index(const QList<QAbstractButton*>& buttons) {
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

// An index outside the list, such as -1, clears every button.
void check_index(const QList<QAbstractButton*>& buttons, int index) {
    for (qsizetype i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(i == index);
}

}  // namespace kvt
