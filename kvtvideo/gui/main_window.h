// The main window: a file browser beside the tool panel.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "kvtvideo/core/file_kind.h"
#include "kvtvideo/core/settings.h"

class QComboBox;
class QDialog;
class QFileSystemModel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace kvt {

class BoxPrompter;
class OptionDialogs;
class Prompter;
class ToolLauncher;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // tool_dir ends with '/'; argument is the trimmed start-up argument.
    MainWindow(Settings settings, QString tool_dir, QString argument, QWidget* parent = nullptr);
    ~MainWindow() override;

    void set_prompter(Prompter& prompter);
    ToolLauncher& launcher() { return *launcher_; }
    QFileSystemModel* model() const { return model_; }
    QTreeView* view() const { return view_; }
    QPushButton* button(const QString& label) const;
    const Settings& settings() const { return settings_; }
    QString folder() const { return settings_.path; }

    void set_folder(const QString& folder);
    // Selects the names (relative to the folder) in the browser.
    void select(const QStringList& names);
    QStringList selected_names() const;

    // Runs an option dialog; empty runs it modally. Tests put a driver here.
    std::function<void(QDialog&)> run_dialog;

    // The panel's actions.
    void compress(bool orvo);
    void advanced_play(const QStringList& names);
    void plain_play();
    void mix_in_sound();
    void convert();
    void analyze();
    void list_files();
    // The list editor on these names (a list file first opens that list).
    void open_list_editor(const QStringList& names);
    void file_info();
    void system_info();
    void batch();
    void new_version();
    void help(bool faq);
    void about();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_panel(QWidget* panel);
    void on_activated(const QModelIndex& index);
    void on_selection_changed();
    void apply_filter(int index);
    void restore_placement();
    void limit_width();
    void check_version();
    void process_argument();
    QStringList names_or_notice();
    void show_dialog(QDialog& dialog);
    std::map<FileKind, int> identify_all(const QStringList& names, QList<Identified>* ids);

    Settings settings_;
    QString tool_dir_;
    QString argument_;
    std::unique_ptr<BoxPrompter> boxes_;
    Prompter* prompter_;
    std::unique_ptr<OptionDialogs> dialogs_;
    ToolLauncher* launcher_;
    QFileSystemModel* model_;
    QTreeView* view_;
    QLineEdit* folder_edit_;
    QLineEdit* name_box_;
    QComboBox* filter_;
    std::map<QString, QPushButton*> buttons_;
    QWidget* panel_ = nullptr;
    bool placed_ = false;
};

}  // namespace kvt
