// The main window.
#include "kvtvideo/gui/main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/options/mixer_open.h"
#include "kvtvideo/core/options/player_quick.h"
#include "kvtvideo/core/selection.h"
#include "kvtvideo/core/sequence.h"
#include "kvtvideo/core/tool_command.h"
#include "kvtvideo/core/version_check.h"
#include "kvtvideo/gui/box_prompter.h"
#include "kvtvideo/gui/dialogs/list_editor.h"
#include "kvtvideo/gui/dialogs/mixer_dialog.h"
#include "kvtvideo/gui/dialogs/player_orvo.h"
#include "kvtvideo/gui/dialogs/player_zembra.h"
#include "kvtvideo/gui/option_dialogs.h"
#include "kvtvideo/gui/status_window.h"
#include "kvtvideo/gui/tool_launcher.h"

namespace kvt {

// `prompter_` starts out pointing at the owned box prompter, and the launcher is given that same
// prompter. `set_prompter` later replaces both.
MainWindow::MainWindow(Settings settings, QString tool_dir, QString argument, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(settings)),
      tool_dir_(std::move(tool_dir)),
      argument_(argument.trimmed()),
      boxes_(std::make_unique<BoxPrompter>(this)),
      prompter_(boxes_.get()),
      dialogs_(std::make_unique<OptionDialogs>()),
      launcher_(new ToolLauncher(this, *boxes_, tool_dir_)),
      model_(new QFileSystemModel(this)),
      view_(new QTreeView(this)),
      folder_edit_(new QLineEdit(this)),
      name_box_(new QLineEdit(this)),
      filter_(new QComboBox(this)) {
    setWindowTitle("Framewright");
    // The window can be resized, so the window manager offers restore,
    // minimise and maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // `AllDirs` keeps folders listed whatever the name filter is, and `NoDot` drops "." but keeps
    // "..", so the list always offers a way up.
    model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDot);
    // Files that fail the name filter are hidden rather than greyed out.
    model_->setNameFilterDisables(false);
    // The model watches the whole tree; `set_folder` chooses which folder the view actually shows.
    model_->setRootPath("/");
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    // The list stays flat: a folder is entered by activating it, never expanded in place.
    view_->setItemsExpandable(false);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSortingEnabled(true);
    view_->sortByColumn(0, Qt::AscendingOrder);
    view_->header()->resizeSection(0, 260);
    // Each filter's pattern string is stored as item data, and `apply_filter` reads it back.
    for (const MainFilter& f : main_filters()) filter_->addItem(f.text, QString(f.patterns));
    // The filter texts are long; they must not set the window's width.
    filter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filter_->setMinimumContentsLength(24);

    auto* up = new QToolButton(this);
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    auto* top = new QHBoxLayout;
    auto* look_in = new QLabel("Look &in:", this);
    look_in->setBuddy(folder_edit_);
    top->addWidget(look_in);
    top->addWidget(folder_edit_, 1);
    top->addWidget(up);
    auto* names = new QGridLayout;
    auto* name_label = new QLabel("File &name:", this);
    name_label->setBuddy(name_box_);
    names->addWidget(name_label, 0, 0);
    names->addWidget(name_box_, 0, 1);
    auto* play = new QPushButton("&Play", this);
    auto* close = new QPushButton("Close", this);
    names->addWidget(play, 0, 2);
    auto* type_label = new QLabel("Files of &type:", this);
    type_label->setBuddy(filter_);
    names->addWidget(type_label, 1, 0);
    names->addWidget(filter_, 1, 1);
    names->addWidget(close, 1, 2);
    buttons_["&Play"] = play;
    buttons_["Close"] = close;

    auto* browser = new QVBoxLayout;
    browser->addLayout(top);
    browser->addWidget(view_, 1);
    browser->addLayout(names);
    auto* panel = new QGroupBox(" Framewright: ", this);
    panel_ = panel;
    build_panel(panel);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(browser, 1);
    layout->addWidget(panel);

    connect(view_, &QTreeView::activated, this, &MainWindow::on_activated);
    connect(view_, &QTreeView::doubleClicked, this, &MainWindow::on_activated);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::on_selection_changed);
    connect(folder_edit_, &QLineEdit::returnPressed, this, [this] { set_folder(folder_edit_->text()); });
    // `settings_.path` is always an absolute folder, so its `absolutePath()` is the parent, for
    // example "/home/a/b" gives "/home/a".
    connect(up, &QToolButton::clicked, this,
            [this] { set_folder(QFileInfo(settings_.path).absolutePath()); });
    connect(filter_, &QComboBox::currentIndexChanged, this, &MainWindow::apply_filter);
    connect(play, &QPushButton::clicked, this, &MainWindow::plain_play);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // Setting an index that is already current emits no signal, so the filter is also applied
    // directly.
    filter_->setCurrentIndex(kStartFilter);
    apply_filter(kStartFilter);
    // Falls back to the process's current folder when the saved path is empty or is no longer a
    // folder.
    set_folder(settings_.path.isEmpty() || !QFileInfo(settings_.path).isDir() ? QDir::currentPath()
                                                                              : settings_.path);
    resize(900, 560);
}

MainWindow::~MainWindow() = default;

// Places the two large icon buttons in grid rows 0 and 1, then the text buttons two per row.
// Buttons with no member action are connected afterwards to lambdas, because they need arguments.
void MainWindow::build_panel(QWidget* panel) {
    auto* grid = new QGridLayout(panel);
    struct IconButton {
        const char* label;
        bool orvo;
    };
    int column = 0;
    for (const IconButton& b : {IconButton{"&Orvo it!", true}, IconButton{"&Zemb it!", false}}) {
        auto* icon = new QToolButton(panel);
        icon->setIcon(style()->standardIcon(b.orvo ? QStyle::SP_MediaPlay : QStyle::SP_MediaSeekForward));
        icon->setIconSize(QSize(48, 48));
        icon->setAutoRaise(true);
        auto* label = new QLabel(b.label, panel);
        label->setBuddy(icon);
        label->setAlignment(Qt::AlignHCenter);
        grid->addWidget(icon, 0, column, Qt::AlignHCenter);
        grid->addWidget(label, 1, column);
        // `orvo` is copied into the lambda, because `b` refers to a temporary list element that
        // does not outlive the loop.
        connect(icon, &QToolButton::clicked, this, [this, orvo = b.orvo] { compress(orvo); });
        ++column;
    }
    struct Entry {
        const char* label;
        void (MainWindow::*action)();
    };
    const Entry entries[] = {
        {"&Orvo", nullptr},
        {"&Zemb", nullptr},
        {"Ad&vanced play", nullptr},
        {"Mi&x in sound", &MainWindow::mix_in_sound},
        {"C&onvert a file", &MainWindow::convert},
        {"Analy&ze file", &MainWindow::analyze},
        {"&List files...", &MainWindow::list_files},
        {"Fil&e info", &MainWindow::file_info},
        {"S&ystem info", &MainWindow::system_info},
        {"Bat&ch", &MainWindow::batch},
        {"New ve&rsion?", &MainWindow::new_version},
        {"&Help", nullptr},
        {"FA&Qs", nullptr},
        {"&About", &MainWindow::about},
    };
    // The counter starts at 2 so that the buttons begin below the icons: entry 0 goes to grid row
    // 2, column 0, entry 1 to row 2, column 1, and entry 2 to row 3, column 0.
    int row = 2;
    for (const Entry& e : entries) {
        auto* b = new QPushButton(e.label, panel);
        // The map key is the label with its '&', which is the form `button()` expects.
        buttons_[e.label] = b;
        grid->addWidget(b, row / 2 + 1, row % 2);
        ++row;
        if (e.action) connect(b, &QPushButton::clicked, this, e.action);
    }
    connect(buttons_["&Orvo"], &QPushButton::clicked, this, [this] { compress(true); });
    connect(buttons_["&Zemb"], &QPushButton::clicked, this, [this] { compress(false); });
    connect(buttons_["Ad&vanced play"], &QPushButton::clicked, this,
            [this] { advanced_play(selected_names()); });
    connect(buttons_["&Help"], &QPushButton::clicked, this, [this] { help(false); });
    connect(buttons_["FA&Qs"], &QPushButton::clicked, this, [this] { help(true); });
    // The 14 entries leave `row` at 16, so the stretch row is 10, below the last button row 8.
    // This pushes the buttons to the top.
    grid->setRowStretch(row / 2 + 2, 1);
}

// Keeps the window and the launcher on the same prompter.
void MainWindow::set_prompter(Prompter& prompter) {
    prompter_ = &prompter;
    launcher_->set_prompter(prompter);
}

// Returns null for a label that names no button.
QPushButton* MainWindow::button(const QString& label) const {
    const auto it = buttons_.find(label);
    return it == buttons_.end() ? nullptr : it->second;
}

// A name that does not resolve to a folder changes nothing. Otherwise the saved path, the edit
// box, the view and the process's current folder all move together, and the name box is cleared.
void MainWindow::set_folder(const QString& folder) {
    const QString path = QDir(folder).absolutePath();
    if (!QFileInfo(path).isDir()) return;
    settings_.path = path;
    folder_edit_->setText(path);
    view_->setRootIndex(model_->index(path));
    name_box_->clear();
    // Tools started from here run in this folder and read names relative to it.
    QDir::setCurrent(path);
}

void MainWindow::apply_filter(int index) {
    model_->setNameFilters(name_filters(filter_->itemData(index).toString()));
}

// Names are taken relative to the current folder. A name the model has no index for is skipped in
// the view, but it still appears in the name box text.
void MainWindow::select(const QStringList& names) {
    auto* selection = view_->selectionModel();
    selection->clearSelection();
    for (const QString& n : names) {
        const QModelIndex i = model_->index(QDir(settings_.path).filePath(n));
        if (i.isValid()) selection->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    name_box_->setText(selection_text(names));
}

// The name box, not the view selection, is the source of the selected names, so typed names count
// too.
QStringList MainWindow::selected_names() const { return selection_names(name_box_->text()); }

// Folders are left out. A single file is shown bare, and any other count goes through
// `selection_text`.
void MainWindow::on_selection_changed() {
    QStringList names;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows())
        if (!model_->isDir(i)) names << model_->fileName(i);
    name_box_->setText(names.size() == 1 ? names[0] : selection_text(names));
}

void MainWindow::on_activated(const QModelIndex& index) {
    if (model_->isDir(index)) {
        set_folder(model_->filePath(index));
        return;
    }
    plain_play();
}

// `run_dialog`, when set, replaces the modal `exec()`.
void MainWindow::show_dialog(QDialog& dialog) {
    if (run_dialog)
        run_dialog(dialog);
    else
        dialog.exec();
}

// Shows the "no file" notice for an empty selection and still returns the empty list, so callers
// must check for it.
QStringList MainWindow::names_or_notice() {
    const QStringList names = selected_names();
    if (names.isEmpty()) prompter_->notice(text::kNoticeCaption, text::kNoFile, true);
    return names;
}

// ---- compressors and converter -------------------------------------------

void MainWindow::compress(bool orvo) {
    // A batch selection queues one job per file with its default output name and the saved
    // options, and no dialog is shown. Otherwise only the first name is used, after
    // `offer_sequence` may replace it.
    const QStringList names = selected_names();
    const SelectionCheck check = check_selection(names, true, *prompter_);
    if (check == SelectionCheck::stop) return;
    const char* program = orvo ? program::kOrvo : program::kZemb;
    const int kind = orvo ? kKindOrv : kKindZmb;
    // `saved` is a reference into `settings_`, so it refers to either the Orvo or the Zembra
    // compressor options.
    QString& saved = orvo ? settings_.orvo_comp : settings_.zemb_comp;
    const QString title = orvo ? text::kOrvoCompressor : text::kZembraCompressor;
    if (check == SelectionCheck::batch) {
        QStringList lines;
        for (const QString& n : names)
            lines << job_line(orvo ? "Orvo" : "Zemb", {n, default_output_name(n, kind)}, saved);
        launcher_->queue_jobs(settings_.path, lines);
        return;
    }
    const QString input = offer_sequence(names[0], *prompter_);
    const auto request = dialogs_->compressor(program, input, default_output_name(input, kind), saved);
    // No request means the dialog was left without starting a compression.
    if (!request) return;
    const CommandBuilder b = launcher_->builder();
    launcher_->run(b.compressor(program, input, request->output, request->options, request->hint_file), title,
                   settings_.path);
}

// Follows the same batch-or-single path as `compress`, always writing to the AVI kind.
void MainWindow::convert() {
    const QStringList names = selected_names();
    const SelectionCheck check = check_selection(names, true, *prompter_);
    if (check == SelectionCheck::stop) return;
    if (check == SelectionCheck::batch) {
        QStringList lines;
        for (const QString& n : names)
            lines << job_line("OrvoConv", {n, default_output_name(n, kKindAvi)}, settings_.orvo_conv);
        launcher_->queue_jobs(settings_.path, lines);
        return;
    }
    const QString input = offer_sequence(names[0], *prompter_);
    const auto request =
        dialogs_->converter(input, default_output_name(input, kKindAvi), settings_.orvo_conv);
    if (!request) return;
    launcher_->run(launcher_->builder().converter(input, request->output, request->options),
                   text::kOrvoConverter, settings_.path);
}

// ---- playing ---------------------------------------------------------------

std::map<FileKind, int> MainWindow::identify_all(const QStringList& names, QList<Identified>* ids) {
    std::map<FileKind, int> counts;
    for (const QString& n : names) {
        const Identified id = identify_file(n, true, *prompter_);
        ++counts[id.kind];
        if (ids) *ids << id;
    }
    return counts;
}

void MainWindow::advanced_play(const QStringList& names) {
    if (names.isEmpty()) {
        prompter_->notice(text::kNoticeCaption, text::kNoFile, true);
        return;
    }
    QList<Identified> ids;
    const auto counts = identify_all(names, &ids);
    // From here on every name has the same kind, either Orvo or Zembra, so the first result
    // decides the player.
    if (counts.count(FileKind::outdated_orvo)) return;  // its notice was shown
    if (counts.count(FileKind::other)) {
        prompter_->notice(text::kNoticeCaption, text::kAdvancedOnlyMovies, false);
        return;
    }
    if (counts.size() > 1) {
        prompter_->notice(text::kNoticeCaption, text::kMixedKinds, false);
        return;
    }
    const bool orvo = ids.front().kind == FileKind::orvo;
    QStringList movies;
    for (qsizetype i = 0; i < names.size(); ++i) movies << movie_name(names[i], ids[i]);
    QString& saved = orvo ? settings_.orvo_play : settings_.zemb_play;
    // Options stored with a movie inside a program stand in for the saved
    // ones while the dialog is open.
    const QString kept = saved;
    if (ids.back().in_program && !ids.back().player_options.isEmpty()) saved = ids.back().player_options;
    const char* program = orvo ? program::kOrvoPlay : program::kZembPlay;
    const QString list = selection_text(movies);
    std::unique_ptr<PlayerDialogBase> dialog;
    if (orvo)
        dialog = std::make_unique<OrvoPlayerDialog>(list, saved, *prompter_, this);
    else
        dialog = std::make_unique<ZembraPlayerDialog>(list, saved, *prompter_, this);
    // "&Play" leaves the dialog open, so the movies can be played again with
    // other settings.
    dialog->play = [this, program, movies, orvo](const QString& options) {
        launcher_->run(launcher_->builder().player(program, movies, options),
                       orvo ? text::kOrvoPlayer : text::kZembraPlayer, settings_.path);
    };
    // The negated flag is passed, which is true for a Zembra movie.
    dialog->store_quick = [orvo](const QString& options) { return save_quick_play(!orvo, options); };
    dialog->make_exe = [this](const QString&) {
        prompter_->notice(text::kNoticeCaption, QString(text::kDialogNotYet).arg(text::kVideoCompiler),
                          false);
    };
    dialog->help = [this](const char*) { help(false); };
    dialog->faqs = [this](bool) { help(true); };
    show_dialog(*dialog);
    // Every way out of the dialog keeps its settings; options stored with a
    // movie inside a program only stand in while the dialog is open.
    saved = ids.back().in_program && !ids.back().player_options.isEmpty() ? kept : dialog->options();
}

// If the last name is a list file, the list editor opens instead. Otherwise Orvo and Zembra files
// are each sent to their player in one launch, and every other file goes to the desktop's default
// application, with a notice for each one that fails to open.
void MainWindow::plain_play() {
    const QStringList names = names_or_notice();
    if (names.isEmpty()) return;
    if (is_list_name(names.back())) {
        list_files();
        return;
    }
    QStringList orvo, zembra;
    for (const QString& n : names) {
        const FileKind kind = identify_file(n, false).kind;
        if (kind == FileKind::orvo)
            orvo << n;
        else if (kind == FileKind::zembra)
            zembra << n;
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(settings_.path).absoluteFilePath(n))))
            prompter_->notice(text::kNoticeCaption, text::kErrorOpeningFile, true, n);
    }
    const CommandBuilder b = launcher_->builder();
    if (!orvo.isEmpty())
        launcher_->run(b.plain_player(program::kOrvoPlay, orvo), text::kOrvoPlayer, settings_.path,
                       text::kErrorLoadingOrvoPlayer);
    if (!zembra.isEmpty())
        launcher_->run(b.plain_player(program::kZembPlay, zembra), text::kZembraPlayer, settings_.path,
                       text::kErrorLoadingZembraPlayer);
}

// ---- other panel buttons -----------------------------------------------------

void MainWindow::mix_in_sound() {
    const QStringList names = names_or_notice();
    if (names.isEmpty()) return;
    const auto counts = identify_all(names, nullptr);
    // With both kinds present, the user is asked, and the answer "no" picks the Zembra mixer.
    bool zembra = counts.count(FileKind::zembra) > 0;
    if (zembra && counts.count(FileKind::orvo))
        zembra = prompter_->ask(text::kMixerCaption, text::kMixerQuestion, false) == Answer::no;
    const MixerInputs in = choose_mixer_inputs(
        names, zembra, [this](const QString& n) { return identify_file(n, true, *prompter_); });
    if (!in.error.isEmpty()) {
        prompter_->notice(text::kNoticeCaption, in.error, true);
        return;
    }
    const QString movie_file = offer_sequence(in.movie_file, *prompter_);
    // The sequence-offered name replaces the movie only when the movie is the movie file itself.
    const QString movie = in.movie == in.movie_file ? movie_file : in.movie;
    const QString sound = in.sound.isEmpty() ? QString() : offer_sequence(in.sound, *prompter_);
    QString& saved = zembra ? settings_.zemb_mix : settings_.orvo_mix;
    MixerDialog dialog(zembra, movie_file, sound,
                       default_output_name(movie_file, zembra ? kKindZmb : kKindOrv), saved, *prompter_,
                       this);
    dialog.help = [this](const char*) { help(false); };
    show_dialog(dialog);
    // The options are saved whatever the outcome. Only "mix" runs the mixer and only "batch"
    // queues a job; any other outcome does nothing more.
    saved = dialog.options();
    const char* program = zembra ? program::kZembMix : program::kOrvoMix;
    if (dialog.outcome() == MixerDialog::Outcome::mix)
        launcher_->run(launcher_->builder().mixer(program, movie, dialog.sound(), dialog.output(), saved),
                       zembra ? text::kZembraMixer : text::kOrvoMixer, settings_.path);
    else if (dialog.outcome() == MixerDialog::Outcome::batch)
        launcher_->queue_jobs(settings_.path, {job_line(zembra ? "ZembMix" : "OrvoMix",
                                                        {movie, dialog.sound(), dialog.output()}, saved)});
}

// Only the first selected name is analysed.
void MainWindow::analyze() {
    const QStringList names = selected_names();
    if (check_selection(names, false, *prompter_) == SelectionCheck::stop) return;
    const Identified id = identify_file(names[0], true, *prompter_);
    if (id.kind == FileKind::outdated_orvo) return;
    if (id.kind != FileKind::orvo && id.kind != FileKind::zembra) {
        prompter_->notice(text::kNoticeCaption, text::kAnalyzeOnlyMovies, false);
        return;
    }
    // The argument is the name and the identified offset joined by '|', for example
    // "clip.zmb|512".
    launcher_->start_detached(launcher_->builder().analyzer(QString("%1|%2").arg(names[0]).arg(id.offset)),
                              "KVTAna", settings_.path, text::kErrorLoadingAnalyzer);
}

void MainWindow::list_files() { open_list_editor(selected_names()); }

void MainWindow::open_list_editor(const QStringList& names) {
    ListEditor editor(names, settings_.path, *prompter_, this);
    editor.help = [this](const char*) { help(false); };
    show_dialog(editor);
}

// Runs one info tool per name and stops at the first launch that fails. An empty selection runs
// nothing.
void MainWindow::file_info() {
    const QStringList names = names_or_notice();
    const CommandBuilder b = launcher_->builder();
    for (const QString& n : names)
        if (!launcher_->run(b.file_info(n), "KVTInfo", settings_.path, text::kErrorLoadingInfo)) break;
}

void MainWindow::system_info() {
    launcher_->run(launcher_->builder().system_info(), "KVT System Info", settings_.path,
                   text::kErrorLoadingSystemInfo);
}

// A single ".rlst" name, in any letter case such as "jobs.RLST", starts the scheduler on that
// file. Anything else goes to `find_scheduler`.
void MainWindow::batch() {
    const QStringList names = selected_names();
    if (names.size() == 1 && names[0].endsWith(".rlst", Qt::CaseInsensitive)) {
        launcher_->start_detached(launcher_->builder().scheduler(names[0]), "KVT scheduler", settings_.path,
                                  text::kErrorLoadingScheduler);
        return;
    }
    launcher_->find_scheduler();
}

void MainWindow::new_version() { prompter_->notice(text::kVersionCaption, text::kVersionNoCheck, false); }

void MainWindow::help(bool faq) {
    // `tool_dir_` is joined without a separator, so it must end in one, as `main` makes sure by
    // appending "/".
    const QString page = tool_dir_ + (faq ? "orvofaq.htm" : "orvohlp2.htm");
    if (!QFileInfo::exists(page) || !QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        prompter_->notice(text::kNoticeCaption, text::kHelpMissing, true, page);
}

void MainWindow::about() { prompter_->notice(text::kAboutCaption, text::kAboutText, false); }

// ---- window life -----------------------------------------------------------

void MainWindow::restore_placement() {
    // With no saved size, the window is only moved and keeps its default size.
    if (settings_.w > 0 && settings_.h > 0)
        setGeometry(settings_.x, settings_.y, settings_.w, settings_.h);
    else
        move(settings_.x, settings_.y);
}

// The window never gets narrower than the panel plus four times the margin
// between the panel's left edge and its first button.
void MainWindow::limit_width() {
    // Activating the layout first gives the children real geometry before it is read.
    panel_->layout()->activate();
    // Direct children come back in creation order, so the first button found is the Orvo icon
    // button. For example, a 300-pixel panel hint with a margin of 10 gives a minimum width of
    // 340.
    const QList<QWidget*> children = panel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int margin = 0;
    for (const QWidget* w : children)
        if (qobject_cast<const QAbstractButton*>(w)) {
            margin = w->geometry().x();
            break;
        }
    setMinimumWidth(panel_->sizeHint().width() + 4 * margin);
}

void MainWindow::check_version() {
    const QDate today = QDate::currentDate();
    // `version_check_due` compares today with the stored date.
    if (!version_check_due(today, settings_.last_version_check)) return;
    // No online check here: only the date of the offer is kept.
    settings_.last_version_check = date_text(today);
    save_version_check_date(settings_.last_version_check);
}

void MainWindow::process_argument() {
    if (argument_.isEmpty()) return;
    const QString arg = argument_;
    // Cleared before the work runs, so a dialog that shows the window again cannot trigger it a
    // second time.
    argument_.clear();  // once: showing the window again does not replay it
    if (is_list_name(arg))
        open_list_editor({arg});
    else
        advanced_play({arg});
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sizing and placement happen on the first show only. The version check and argument run on
    // every show, but the argument is used up the first time.
    if (!placed_) {
        placed_ = true;
        limit_width();
        restore_placement();
    }
    check_version();
    process_argument();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The normal geometry keeps the restored size of a maximised or minimised window.
    const QRect g = normalGeometry();
    settings_.x = g.x();
    settings_.y = g.y();
    settings_.w = g.width();
    settings_.h = g.height();
    launcher_->show_running();
    // A failed save only shows a notice with the system error text; the window closes either way.
    if (!settings_.save())
        prompter_->notice(text::kNoticeCaption, "The settings could not be saved.", true,
                          QString::fromLocal8Bit(std::strerror(errno)));
    event->accept();
}

}  // namespace kvt
