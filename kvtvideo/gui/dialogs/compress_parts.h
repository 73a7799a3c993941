// What the compressor and converter dialogs share: the output box, the
// button row, the "Scaling type..." pop-up, closing with a checked output
// name, and small builders for labelled boxes and choice buttons.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <map>

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kvt {

class Prompter;

// How an option dialog was closed.
enum class DialogAction { cancel, run, queue };

struct OutputBoxSetup {
    QString output;        // single mode: the proposed output; batch mode: the folder
    bool batch = false;    // several inputs, one job each
    QString empty_notice;  // shown when closing with an empty output
    QString extension;     // appended in single mode to an output without one
};

class CompressDialogBase : public QDialog {
    Q_OBJECT
public:
    CompressDialogBase(const QString& title, Prompter& prompter, QWidget* parent);

    DialogAction action() const { return action_; }
    QString output() const { return output_; }
    // The option string rebuilt when the dialog closed (also on cancel).
    QString options() const { return options_; }
    bool batch() const { return setup_.batch; }
    QPushButton* button(const QString& label) const;
    QLineEdit* output_edit() const { return output_edit_; }
    QCheckBox* overwrite_box() const { return overwrite_; }
    int scaling_type() const { return scaling_type_; }
    void set_scaling_type(int type) { scaling_type_ = type; }

    // The folder the help and FAQ pages are in.
    QString help_dir;
    QString help_topic;
    QString faq_page;

protected:
    // Builds the output group and the buttons; `run_label` is the run
    // button's text. Call once from the derived constructor.
    void build_frame(QVBoxLayout* body, const QString& run_label, const OutputBoxSetup& setup);
    virtual QString build_options() const = 0;
    virtual void restore_defaults() = 0;
    // The save dialog for the output name in single mode.
    virtual QString browse_output(const QString& current) = 0;
    void close_with(DialogAction action);
    void add_button(const QString& label, QPushButton* b) { buttons_[label] = b; }

    Prompter& prompter_;

private:
    void choose_scaling_type();
    void open_page(bool faq);

    OutputBoxSetup setup_;
    QLineEdit* output_edit_ = nullptr;
    QCheckBox* overwrite_ = nullptr;
    std::map<QString, QPushButton*> buttons_;
    DialogAction action_ = DialogAction::cancel;
    QString output_;
    QString options_;
    int scaling_type_ = 0;
};

// A label and an edit box on one row of the grid; returns the box.
QLineEdit* add_edit(QGridLayout* grid, int row, int column, const QString& label);
// Buttons of which at most one is checked, and none may be: checking one
// clears the others. Returns the index of the checked one, or -1.
void make_optional_choice(const QList<QAbstractButton*>& buttons);
int checked_index(const QList<QAbstractButton*>& buttons);
void check_index(const QList<QAbstractButton*>& buttons, int index);

// The save dialog's filter for a kind of the kind table.
QString save_dialog_filter(int kind);

// " &Output file info: " or, for a batch, " &Output directory info: ".
QString output_group_title(bool batch);

}  // namespace kvt
