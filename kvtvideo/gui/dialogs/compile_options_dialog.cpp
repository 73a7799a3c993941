// The movie-to-program compiler dialog.
#include "kvtvideo/gui/dialogs/compile_options_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/prompter.h"
#include "kvtvideo/core/selection.h"
#include "kvtvideo/gui/tool_launcher.h"

namespace kvt {

namespace {

// What is remembered between compiles while the front end runs.
CompileMemory& remembered() {
    // A function-local static gives one memory for the life of the process, shared by every dialog
    // that compile_movies opens.
    static CompileMemory memory;
    return memory;
}

}  // namespace

CompileOptionsDialog::CompileOptionsDialog(const QString& movies, const QString& switches,
                                           const QString& output, bool batch, bool orvo,
                                           const CompileMemory& memory, Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter), batch_(batch), orvo_(orvo) {
    setWindowTitle("KVT Video to EXE Compiler...");
    auto* body = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(
        style()->standardIcon(orvo ? QStyle::SP_MediaPlay : QStyle::SP_MediaSeekForward).pixmap(32));
    top->addWidget(icon);
    auto* inputs = new QGroupBox(" &Video files to compile: ", this);
    auto* in_row = new QHBoxLayout(inputs);
    movies_ = new QLineEdit(movies, inputs);
    auto* in_browse = new QPushButton("Browse...", inputs);
    in_row->addWidget(movies_, 1);
    in_row->addWidget(in_browse);
    top->addWidget(inputs, 1);
    body->addLayout(top);

    auto* out = new QGroupBox(output_group_title(batch), this);
    auto* out_row = new QHBoxLayout(out);
    output_edit_ = new QLineEdit(output, out);
    auto* out_browse = new QPushButton("Browse...", out);
    overwrite_ = new QCheckBox("Automatic overwrite?", out);
    overwrite_->setChecked(memory.overwrite);
    out_row->addWidget(output_edit_, 1);
    out_row->addWidget(out_browse);
    out_row->addWidget(overwrite_);
    body->addWidget(out);

    auto* sw_row = new QHBoxLayout;
    sw_row->addWidget(new QLabel("Compile using what player switches:", this));
    switches_ = new QLineEdit(switches.trimmed(), this);
    sw_row->addWidget(switches_, 1);
    auto* list = new QPushButton("List...", this);
    sw_row->addWidget(list);
    body->addLayout(sw_row);

    auto* systems = new QGroupBox("Compile for what Operating System:", this);
    auto* sys_row = new QHBoxLayout(systems);
    // targets_ gets one radio per kCompileTargets entry, in order; memory() and the clamp below
    // assume indices 0 to 2.
    for (const char* t : kCompileTargets) {
        auto* b = new QRadioButton(t, systems);
        sys_row->addWidget(b);
        targets_ << b;
    }
    // Orvo movies play only with the current player.
    const int target = orvo ? 0 : std::clamp(memory.target, 0, 2);
    targets_[1]->setEnabled(!orvo);
    targets_[2]->setEnabled(!orvo);
    targets_[target]->setChecked(true);
    body->addWidget(systems);

    auto* buttons = new QHBoxLayout;
    for (const char* label : {"Co&mpile", "Ba&tch", "&Cancel", "&Help", "FA&Qs"}) {
        auto* b = new QPushButton(label, this);
        buttons->addWidget(b);
        // Buttons are keyed by their labels with the ampersands kept, so button() must be asked
        // for "Co&mpile", not "Compile".
        buttons_[label] = b;
    }
    buttons_["Browse..."] = out_browse;
    buttons_["List..."] = list;
    body->addLayout(buttons);
    QPushButton* run = buttons_["Co&mpile"];
    run->setDefault(true);
    // In batch mode Compile is disabled, leaving Batch and Cancel as the buttons that close the
    // dialog.
    run->setEnabled(!batch);

    connect(run, &QPushButton::clicked, this, [this] { close_with(DialogAction::run); });
    connect(buttons_["Ba&tch"], &QPushButton::clicked, this, [this] { close_with(DialogAction::queue); });
    connect(buttons_["&Cancel"], &QPushButton::clicked, this, [this] { close_with(DialogAction::cancel); });
    connect(list, &QPushButton::clicked, this, [this] {
        // Uses the target checked right now rather than the remembered one, and does nothing while
        // list_switches is unset.
        if (list_switches) list_switches(compile_player(this->memory().target, orvo_));
    });
    connect(in_browse, &QPushButton::clicked, this, [this] {
        // Entry 3 or 4 of main_filters is picked by orvo to offer the matching movie kind first.
        const MainFilter& f = main_filters()[orvo_ ? 3 : 4];
        const QStringList names = QFileDialog::getOpenFileNames(
            this, "Choose the input video files...", QString(),
            qt_filter(f.text, f.patterns) + ";;" + qt_filter("All files (*.*)", "*.*"));
        // Several chosen files are written as the quoted selection text, which selection_names
        // splits again later.
        if (!names.isEmpty()) movies_->setText(selection_text(names));
    });
    connect(out_browse, &QPushButton::clicked, this, [this] {
        // In batch mode the output is a folder and one EXE is made per movie; otherwise it is a
        // single EXE file name.
        const QString chosen =
            batch_ ? QFileDialog::getExistingDirectory(this, "Choose the output directory...",
                                                       output_edit_->text())
                   : QFileDialog::getSaveFileName(this, "Choose the output EXE filename...",
                                                  output_edit_->text(), save_dialog_filter(kKindExe));
        if (!chosen.isEmpty()) output_edit_->setText(chosen);
    });
    auto page = [this](const QString& name) {
        // The button only checks that the page exists and shows an error naming the full path when
        // it does not.
        if (!QFileInfo::exists(help_dir + name))
            prompter_.notice(text::kNoticeCaption, text::kHelpMissing, true, help_dir + name);
    };
    connect(buttons_["&Help"], &QPushButton::clicked, this, [page] { page("orvoh2ex.htm"); });
    connect(buttons_["FA&Qs"], &QPushButton::clicked, this, [page] { page("orvofaq.htm"); });
}

QPushButton* CompileOptionsDialog::button(const QString& label) const {
    const auto it = buttons_.find(label);
    return it == buttons_.end() ? nullptr : it->second;
}

QString CompileOptionsDialog::movies() const { return movies_->text().trimmed(); }

QString CompileOptionsDialog::switches() const {
    QString s = switches_->text();
    s.remove('"');  // they are passed inside double quotes
    return s.trimmed();
}

CompileMemory CompileOptionsDialog::memory() const {
    CompileMemory m;
    m.overwrite = overwrite_->isChecked();
    // If no radio is checked, target keeps its CompileMemory default.
    for (int i = 0; i < 3; ++i)
        if (targets_[i]->isChecked()) m.target = i;
    return m;
}

void CompileOptionsDialog::close_with(DialogAction action) {
    QString out = output_edit_->text().trimmed();
    // A single output without a suffix gets ".exe", so "demo" becomes "demo.exe"; a batch folder
    // is left alone.
    if (!batch_ && !out.isEmpty() && QFileInfo(out).suffix().isEmpty()) out += ".exe";
    output_ = out;
    // Run and queue need both an output and movies; after the notice the dialog stays open for
    // correction, while Cancel skips the check.
    if (action != DialogAction::cancel && (out.isEmpty() || movies().isEmpty())) {
        prompter_.notice(text::kNoticeCaption, kCompileNoNames, false);
        return;
    }
    action_ = action;
    if (action == DialogAction::cancel)
        reject();
    else
        accept();
}

void compile_movies(QWidget* owner, Prompter& prompter, ToolLauncher& launcher, const QString& folder,
                    const QStringList& movies, const QString& player_options, bool orvo) {
    bool batch = false;
    // Only several movies raise the question: Yes picks batch, No keeps single-output mode, Cancel
    // ends the compile.
    if (movies.size() > 1) {
        const Answer a = prompter.ask(text::kBatchCaption, kCompileBatchQuestion, true);
        if (a == Answer::cancel) return;
        batch = a == Answer::yes;
    }
    // Names come from strip_program_offsets; if none remain, an error is shown and no dialog
    // opens.
    const QStringList names = strip_program_offsets(movies);
    if (names.isEmpty()) {
        prompter.notice(text::kNoticeCaption, text::kNoFile, true);
        return;
    }
    const QString output = batch ? folder : default_output_name(names.first(), kKindExe);
    CompileOptionsDialog dialog(selection_text(names), player_options, output, batch, orvo, remembered(),
                                prompter, owner);
    dialog.help_dir = launcher.tool_dir();
    // The lambda holds launcher and folder by reference; this holds because exec() returns before
    // compile_movies does.
    dialog.list_switches = [&launcher, &folder](const QString& player) {
        const CommandBuilder b = launcher.builder();
        launcher.start_detached({b.path(player.toLocal8Bit().constData()), {"/?", b.owner_switch()}},
                                "player", folder, kCompileErrorLoadingPlayer);
    };
    dialog.exec();
    // The memory is stored even on cancel, so the overwrite box and the chosen target carry over
    // to the next dialog.
    remembered() = dialog.memory();
    if (dialog.action() == DialogAction::cancel) return;
    // The player comes from the memory just stored, so it matches the target checked when the
    // dialog closed.
    CompileJob job{compile_player(remembered().target, orvo), dialog.output(), dialog.switches(),
                   remembered().overwrite, selection_names(dialog.movies())};
    // Queueing writes job lines for the scheduler instead of starting the compiler now.
    if (dialog.action() == DialogAction::queue) {
        launcher.queue_jobs(folder,
                            compile_job_lines(launcher.tool_dir(), job, batch, dialog.output(), folder));
        return;
    }
    launcher.run(compile_command(launcher.builder(), launcher.tool_dir(), job), text::kVideoCompiler, folder);
}

}  // namespace kvt
