// The player dialogs' shared part.
#include "kvtvideo/gui/dialogs/player_base.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "kvtvideo/core/options/mixer_texts.h"
#include "kvtvideo/core/prompter.h"

namespace kvt {

namespace {
// Upper limit, in UTF-8 bytes, on the file-list part of the window title.
constexpr qsizetype kTitleBytes = 255;
}

// The edit is enabled only while the box is checked, the same rule the toggled connection made in
// checked_edit keeps afterwards.
void CheckedEdit::set(const options::CheckedText& value) {
    check->setChecked(value.on);
    edit->setText(QString::fromStdString(value.text));
    edit->setEnabled(value.on);
}

// When unchecked the text is dropped, so a stale value left in the disabled box never reaches the
// option string.
options::CheckedText CheckedEdit::get() const {
    return {check->isChecked(), check->isChecked() ? edit->text().trimmed().toStdString() : std::string()};
}

QString player_title(bool zembra, const QString& movies) {
    QString shown = movies;
    // Removes a bar and any digits after it, so "a.exe|1234 b.mov" becomes "a.exe b.mov"; a lone
    // "|" is removed too.
    shown.remove(QRegularExpression("\\|[0-9]*"));
    QByteArray bytes = shown.toUtf8();
    if (bytes.size() > kTitleBytes) {
        // Cutting at byte 255 can split a multi-byte character, which the decode then turns into a
        // replacement mark.
        bytes.truncate(kTitleBytes);
        shown = QString::fromUtf8(bytes);
        // A cut inside a character leaves a replacement mark; drop it.
        while (shown.endsWith(QChar::ReplacementCharacter)) shown.chop(1);
    }
    // arg puts the cleaned list into the lowest-numbered place marker of the chosen title text.
    return QString(zembra ? mixer_text::kZembraPlayerTitle : mixer_text::kOrvoPlayerTitle).arg(shown);
}

PlayerDialogBase::PlayerDialogBase(bool zembra, const QString& movies, Prompter& prompter, QWidget* parent)
    : QDialog(parent), zembra_(zembra), prompter_(prompter) {
    setWindowTitle(player_title(zembra, movies));
}

// The subclass builds the string; surrounding spaces are trimmed so the hooks get a tidy value.
QString PlayerDialogBase::options() const { return QString::fromStdString(rebuild()).trimmed(); }

void PlayerDialogBase::decode(const QString& options) { show_options(options.toStdString()); }

// Matches the exact label, with its & mnemonic; nullptr when none matches, which finish does not
// check, so its labels must match the list it creates.
QPushButton* PlayerDialogBase::button(const QString& label) const {
    for (QPushButton* b : buttons_)
        if (b->text() == label) return b;
    return nullptr;
}

// The edit starts disabled and then follows the check box through toggled.
CheckedEdit PlayerDialogBase::checked_edit(QGridLayout* grid, int row, const char* label) {
    CheckedEdit c{new QCheckBox(label, this), new QLineEdit(this)};
    c.edit->setEnabled(false);
    connect(c.check, &QCheckBox::toggled, c.edit, &QLineEdit::setEnabled);
    grid->addWidget(c.check, row, 0);
    grid->addWidget(c.edit, row, 1);
    return c;
}

// The label takes `column` and the edit `column + 1`, so callers step columns by two (0 and 2) to
// put two pairs on a row.
QLineEdit* PlayerDialogBase::labelled_edit(QGridLayout* grid, int row, int column, const char* label) {
    auto* edit = new QLineEdit(this);
    auto* l = new QLabel(label, this);
    l->setBuddy(edit);
    grid->addWidget(l, row, column);
    grid->addWidget(edit, row, column + 1);
    return edit;
}

// Called once, after the subclass has laid out its controls. Auto-default is turned off on every
// button so that only Play responds to Enter. Each hook is tested before it is called, so a hook
// left empty makes its button do nothing.
void PlayerDialogBase::finish(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    const char* labels[] = {"&Play", "&Cancel", "&Defaults", "Set as Q&uick", "Make &EXE", "&Help", "FA&Qs"};
    for (const char* label : labels) {
        auto* b = new QPushButton(label, this);
        b->setAutoDefault(false);
        buttons_ << b;
        row->addWidget(b);
    }
    layout->addLayout(row);
    button("&Play")->setDefault(true);
    connect(button("&Play"), &QPushButton::clicked, this, [this] {
        if (play) play(options());
    });
    connect(button("&Cancel"), &QPushButton::clicked, this, &QDialog::reject);
    connect(button("&Defaults"), &QPushButton::clicked, this, &PlayerDialogBase::on_defaults);
    connect(button("Set as Q&uick"), &QPushButton::clicked, this, &PlayerDialogBase::on_quick);
    connect(button("Make &EXE"), &QPushButton::clicked, this, [this] {
        if (make_exe) make_exe(options());
    });
    connect(button("&Help"), &QPushButton::clicked, this, [this] {
        if (help) help(zembra_ ? "sap" : "bap");
    });
    connect(button("FA&Qs"), &QPushButton::clicked, this, [this] {
        if (faqs) faqs(true);
    });
}

// Clears the style buttons, then decodes an empty string, so the controls show whatever reading an
// empty string yields.
void PlayerDialogBase::on_defaults() {
    clear_style_buttons();
    show_options({});
}

// Stops unless the answer is yes; with no store_quick hook set, nothing is stored and no notice
// appears.
void PlayerDialogBase::on_quick() {
    if (prompter_.ask(mixer_text::kQuickCaption, mixer_text::kQuickQuestion, false) != Answer::yes) return;
    if (store_quick && !store_quick(options()))
        prompter_.notice(mixer_text::kQuickCaption, "The quick play settings could not be saved.", true);
}

}  // namespace kvt
