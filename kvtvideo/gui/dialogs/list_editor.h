// "List file editor": builds and edits list files.
#pragma once

#include <QDialog>
#include <functional>

#include "kvtvideo/core/list_document.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kvt {

class Prompter;

class ListEditor : public QDialog {
    Q_OBJECT
public:
    // Opens the first name when it is a list file, else starts a new list of
    // the selection in `current_folder`.
    ListEditor(const QStringList& selection, const QString& current_folder, Prompter& prompter,
               QWidget* parent = nullptr);

    const ListDocument& document() const { return doc_; }
    QListWidget* entries() const { return list_; }
    QLineEdit* start_box() const { return start_; }
    QLineEdit* end_box() const { return end_; }
    QLineEdit* loop_box() const { return loop_; }
    QPushButton* button(const QString& label) const;

    // The name a save asks for; tests replace it. Empty when cancelled.
    std::function<QString(const QString& suggested)> ask_save_name;
    // The names "&Add..." asks for; tests replace it.
    std::function<QStringList()> ask_add_names;
    // The sequence question for added names.
    std::function<QString(const QString&)> offer;
    std::function<void(const char* topic)> help;

    // Saves under a name asked for; false when cancelled or not written.
    bool save_as();

protected:
    void reject() override;

private:
    void refresh(int select);
    void show_switches();
    void on_box_changed();
    int current() const;
    QString suggested_name() const;

    Prompter& prompter_;
    ListDocument doc_;
    QListWidget* list_;
    QLineEdit *start_, *end_, *loop_;
    QList<QPushButton*> buttons_;
    bool filling_ = false;
};

}  // namespace kvt
