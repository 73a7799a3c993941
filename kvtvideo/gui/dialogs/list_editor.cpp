// The list-file editor.
#include "kvtvideo/gui/dialogs/list_editor.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/prompter.h"
#include "kvtvideo/core/sequence.h"

namespace kvt {

namespace {
// The caption and question that reject() passes to the prompter when the document is modified.
constexpr char kSaveCaption[] = "Save?";
constexpr char kSaveQuestion[] = "You have changed this list file, would you like to save it?";
}  // namespace

// The hooks offer, ask_save_name and ask_add_names are assigned inside the constructor, so
// replacing them only takes effect if it happens after construction. help gets no default, so Help
// does nothing until it is set.
ListEditor::ListEditor(const QStringList& selection, const QString& current_folder, Prompter& prompter,
                       QWidget* parent)
    : QDialog(parent), prompter_(prompter), doc_(current_folder), list_(new QListWidget(this)) {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(list_, 1);
    auto* boxes = new QGridLayout;
    // Each call puts its label and edit in grid row 0, at columns 2*column and 2*column+1. For
    // example, column 2 ("Times to loop") lands in columns 4 and 5. The buddy link lets the
    // label's & shortcut focus the edit, and every edit feeds on_box_changed.
    auto box = [&](int column, const char* label) {
        auto* e = new QLineEdit(this);
        auto* l = new QLabel(label, this);
        l->setBuddy(e);
        boxes->addWidget(l, 0, column * 2);
        boxes->addWidget(e, 0, column * 2 + 1);
        connect(e, &QLineEdit::textChanged, this, &ListEditor::on_box_changed);
        return e;
    };
    start_ = box(0, "S&tart frame/ms:");
    end_ = box(1, "&End:");
    loop_ = box(2, "T&imes to loop:");
    left->addLayout(boxes);
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    // These labels are also the exact keys that button() matches, & included, so renaming one here
    // means changing every button("...") lookup below.
    for (const char* label :
         {"&Close", "&Save As...", "&Help", "&Add...", "&Remove", "Du&plicate", "Move &up", "Move &down"}) {
        auto* b = new QPushButton(label, this);
        // With auto-default off, pressing Enter in a switch box does not click whichever button
        // last had focus.
        b->setAutoDefault(false);
        buttons_ << b;
        right->addWidget(b);
    }
    right->addStretch(1);
    layout->addLayout(right);

    offer = [this](const QString& name) { return offer_sequence(name, prompter_); };
    ask_save_name = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, "Choose the output list filename...", suggested,
                                            "List files (*.lst)");
    };
    ask_add_names = [this] {
        // The add dialog always filters with the first main filter and opens in the document's
        // folder.
        const MainFilter& all = main_filters()[0];
        return QFileDialog::getOpenFileNames(this, "Choose the files to add...", doc_.folder(),
                                             qt_filter(all.text, all.patterns));
    };

    connect(list_, &QListWidget::currentRowChanged, this, &ListEditor::show_switches);
    connect(button("&Close"), &QPushButton::clicked, this, &ListEditor::reject);
    connect(button("&Save As..."), &QPushButton::clicked, this, &ListEditor::save_as);
    connect(button("&Help"), &QPushButton::clicked, this, [this] {
        if (help) help("mal");
    });
    connect(button("&Add..."), &QPushButton::clicked, this, [this] {
        const QStringList names = ask_add_names();
        if (names.isEmpty()) return;
        doc_.add_names(names, offer);
        // After adding, the current row stays selected, or row 0 is selected when no row was
        // (current() is -1).
        refresh(current() < 0 ? 0 : current());
    });
    // Remove, duplicate and the moves are handed the current row, which is -1 with no selection.
    // They return the row to select next, and refresh ignores any value outside the list.
    connect(button("&Remove"), &QPushButton::clicked, this, [this] { refresh(doc_.remove(current())); });
    connect(button("Du&plicate"), &QPushButton::clicked, this,
            [this] { refresh(doc_.duplicate(current())); });
    connect(button("Move &up"), &QPushButton::clicked, this, [this] { refresh(doc_.move_up(current())); });
    connect(button("Move &down"), &QPushButton::clicked, this,
            [this] { refresh(doc_.move_down(current())); });

    // The selection is sorted first, and only the first sorted name is tested. If it is a list
    // file, the rest are ignored. Otherwise the whole selection becomes a new list, marked
    // modified so that closing asks to save.
    const QStringList names = sort_list_names(selection);
    if (!names.isEmpty() && is_list_file_name(names[0])) {
        doc_.load(QDir(current_folder).absoluteFilePath(names[0]), current_folder);
    } else {
        doc_.add_new_selection(names, prompter_);
        doc_.set_modified(true);
    }
    refresh(0);
}

// A linear search by exact button text; it returns null when no label matches.
QPushButton* ListEditor::button(const QString& label) const {
    for (QPushButton* b : buttons_)
        if (b->text() == label) return b;
    return nullptr;
}

int ListEditor::current() const { return list_->currentRow(); }

// Rebuilds every row from the document. The filling_ flag keeps any box text changes fired during
// the rebuild from being written back into entries.
void ListEditor::refresh(int select) {
    setWindowTitle(doc_.title());
    filling_ = true;
    list_->clear();
    for (const ListEntry& e : doc_.entries()) list_->addItem(e.shown());
    filling_ = false;
    // An out-of-range select, such as 0 on an empty list, leaves no row chosen. show_switches is
    // called directly so the boxes match even when currentRowChanged did not fire.
    if (select >= 0 && select < list_->count()) list_->setCurrentRow(select);
    show_switches();
}

// With no valid row, all three boxes are cleared. filling_ stops these setText calls from reaching
// on_box_changed and rewriting the entry they came from.
void ListEditor::show_switches() {
    const int i = current();
    const bool valid = i >= 0 && i < doc_.entries().size();
    filling_ = true;
    start_->setText(valid ? doc_.entries()[i].start : QString());
    end_->setText(valid ? doc_.entries()[i].end : QString());
    loop_->setText(valid ? doc_.entries()[i].loop : QString());
    filling_ = false;
}

// Every keystroke in any of the three boxes writes all three values to the selected entry. Only
// that one item's text is then updated, instead of calling refresh, so the selection and the box
// being typed in are left alone.
void ListEditor::on_box_changed() {
    if (filling_) return;
    const int i = current();
    if (i < 0) return;
    doc_.set_switches(i, start_->text(), end_->text(), loop_->text());
    filling_ = true;
    list_->item(i)->setText(doc_.entries()[i].shown());
    filling_ = false;
}

// Uses the document's own name with the list extension, or "untitled" in its folder when the
// document has never been named.
QString ListEditor::suggested_name() const {
    if (!doc_.name().isEmpty()) return default_output_name(doc_.name(), kKindLst);
    return default_output_name(doc_.folder() + "untitled", kKindLst);
}

// Returns false both when the name prompt is cancelled and when saving fails. The title is
// refreshed only after a successful save.
bool ListEditor::save_as() {
    const QString name = ask_save_name(suggested_name());
    if (name.isEmpty()) return false;
    if (!doc_.save(name)) return false;  // nothing is written and nothing said
    setWindowTitle(doc_.title());
    return true;
}

// Reached from Close and from any other dialog rejection. Cancel keeps the dialog open. Yes saves:
// an unnamed document goes through save_as and stays open if that is cancelled or fails, while a
// named one is saved in place and the dialog closes whatever the result. No discards the changes.
void ListEditor::reject() {
    if (doc_.modified()) {
        switch (prompter_.ask(kSaveCaption, kSaveQuestion, true)) {
            case Answer::cancel:
                return;
            case Answer::yes:
                if (doc_.name().isEmpty()) {
                    if (!save_as()) return;
                } else {
                    doc_.save(doc_.name());
                }
                break;
            case Answer::no:
                break;
        }
    }
    QDialog::reject();
}

}  // namespace kvt
