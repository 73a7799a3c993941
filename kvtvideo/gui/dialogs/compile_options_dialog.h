// The movie-to-program compiler dialog ("Make EXE" of the player dialogs).
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "kvtvideo/core/options/compile_options.h"
#include "kvtvideo/gui/dialogs/compress_parts.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kvt {

class Prompter;
class ToolLauncher;

class CompileOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // `movies` is the file list as shown (names in double quotes).
    CompileOptionsDialog(const QString& movies, const QString& switches, const QString& output, bool batch,
                         bool orvo, const CompileMemory& memory, Prompter& prompter,
                         QWidget* parent = nullptr);

    DialogAction action() const { return action_; }
    QString movies() const;
    QString output() const { return output_; }
    QString switches() const;
    CompileMemory memory() const;
    QPushButton* button(const QString& label) const;
    QLineEdit* output_edit() const { return output_edit_; }
    QLineEdit* movies_edit() const { return movies_; }
    QLineEdit* switches_edit() const { return switches_; }
    QRadioButton* target_button(int i) const { return targets_[i]; }

    QString help_dir;
    // Starts the player's switch list ("List...").
    std::function<void(const QString& player)> list_switches;

private:
    void close_with(DialogAction action);

    Prompter& prompter_;
    bool batch_;
    bool orvo_;
    QLineEdit* movies_;
    QLineEdit* output_edit_;
    QCheckBox* overwrite_;
    QLineEdit* switches_;
    QList<QRadioButton*> targets_;
    std::map<QString, QPushButton*> buttons_;
    DialogAction action_ = DialogAction::cancel;
    QString output_;
};

// The whole "Make EXE" step for the movies of a player dialog: the batch
// question, the dialog, then running the compiler or queueing its jobs.
// `orvo` tells Orvo movies from Zembra ones.
void compile_movies(QWidget* owner, Prompter& prompter, ToolLauncher& launcher, const QString& folder,
                    const QStringList& movies, const QString& player_options, bool orvo);

}  // namespace kvt
