// What the two player dialogs share: the option string they keep, the
// buttons along the bottom and what those buttons do.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "kvtvideo/core/options/player_options.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kvt {

class Prompter;

// A check box that enables its text box ("Loop the playback ...").
struct CheckedEdit {
    QCheckBox* check = nullptr;
    QLineEdit* edit = nullptr;
    void set(const options::CheckedText& value);
    options::CheckedText get() const;
};

class PlayerDialogBase : public QDialog {
    Q_OBJECT
public:
    // The hooks the main window fills in; `options` is the rebuilt string.
    std::function<void(const QString& options)> play;
    std::function<void(const QString& options)> make_exe;
    std::function<void(const char* topic)> help;
    std::function<void(bool faq)> faqs;
    // Where the quick-play setting goes when the user confirms it.
    std::function<bool(const QString& options)> store_quick;

    // The option string rebuilt from the controls.
    QString options() const;
    // Decodes the string into the controls.
    void decode(const QString& options);
    QPushButton* button(const QString& label) const;

protected:
    PlayerDialogBase(bool zembra, const QString& movies, Prompter& prompter, QWidget* parent);
    // The subclass's controls to and from the string.
    virtual std::string rebuild() const = 0;
    virtual void show_options(const std::string& options) = 0;
    virtual void clear_style_buttons() = 0;

    // Adds the buttons under the subclass's controls.
    void finish(QVBoxLayout* layout);
    CheckedEdit checked_edit(QGridLayout* grid, int row, const char* label);
    QLineEdit* labelled_edit(QGridLayout* grid, int row, int column, const char* label);

private:
    void on_defaults();
    void on_quick();

    bool zembra_;
    Prompter& prompter_;
    QList<QPushButton*> buttons_;
};

// The dialog title: the file list without the "|offset" of movies inside
// programs, at most 255 bytes.
QString player_title(bool zembra, const QString& movies);

}  // namespace kvt
