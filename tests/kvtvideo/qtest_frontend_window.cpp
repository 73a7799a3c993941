// The main window and status windows on the offscreen platform, with small
// shell scripts standing in for the suite's programs (they write the
// arguments they got, or talk records).
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/options/mixer_texts.h"
#include "kvtvideo/core/settings.h"
#include "kvtvideo/gui/dialogs/player_base.h"
#include "kvtvideo/gui/main_window.h"
#include "kvtvideo/gui/status_window.h"
#include "kvtvideo/gui/tool_launcher.h"
#include "support/scripted_prompter.h"

using namespace kvt;
using kvttest::ScriptedPrompter;

namespace {

// A stand-in program that adds its arguments, one a line, and then a line
// "--end--" to <name>.args.
void write_recorder(const QString& dir, const QString& name) {
    // The script appends to "<path>.args", so each run adds its lines after those of earlier runs;
    // printf repeats its format once per argument, giving one argument per line, with "--end--"
    // last.
    const QString path = dir + "/" + name;
    kvttest::write_file(
        path, QString("#!/bin/sh\nprintf '%s\\n' \"$@\" --end-- >> \"%1.args\"\n").arg(path).toUtf8());
    // Owner execute permission is added so the script can be started directly as a program.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

void write_script(const QString& path, const QByteArray& body) {
    kvttest::write_file(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// The argument lists of every finished run.
QList<QStringList> runs(const QString& dir, const QString& name) {
    QFile f(dir + "/" + name + ".args");
    // No file means no run has finished yet, so the result is an empty list.
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A run's lines collect in the last list, and each "--end--" opens a new one. For
    // "a\nb\n--end--\n" the split gives a, b, --end--, so the list goes from [[]] to [[a,b],[]].
    // Empty lines are skipped, so an empty argument does not show up.
    QList<QStringList> out{{}};
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (line == "--end--")
            out << QStringList();
        else
            out.last() << line;
    }
    // After this the example above becomes [[a,b]]; lines of a run still being written, with no
    // "--end--" yet, are dropped here too.
    out.removeLast();  // what follows the last run's end
    return out;
}

// Only the first finished run's arguments; empty while no run has finished.
QStringList recorded(const QString& dir, const QString& name) {
    const QList<QStringList> all = runs(dir, name);
    return all.isEmpty() ? QStringList() : all.first();
}

// Builds a program file with a movie inside: a 64-byte program part (4 + 60 bytes), the movie, the
// options text, then a 24-byte trailer that lets a reader find the movie and its options from the
// end of the file.
QByteArray trailer_movie(const QByteArray& movie, const QByteArray& options) {
    const QByteArray program = QByteArray(
                                   "\x7f"
                                   "ELF",
                                   4) +
                               QByteArray(60, '\x02');
    QByteArray trailer(24, '\0');
    // Byte 0 holds the program part's size (64), byte 8 the options length (6 for "/l2 /x"), and
    // bytes 16 to 23 a fixed marker. The movie's offset in the file is therefore 64, which
    // advanced_play_checks_kinds expects as "prog.exe|64".
    trailer[0] = static_cast<char>(program.size());
    trailer[8] = static_cast<char>(options.size());
    trailer.replace(16, 8, "FWMOVIE1");
    return program + movie + options + trailer;
}

struct Fixture {
    QTemporaryDir tools;
    QTemporaryDir files;
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
    // The window passes this value to every program it starts as "/#<pid>", so tests compare
    // against it.
    QString pid = QString::number(QCoreApplication::applicationPid());
    QStringList dialogs;  // titles of the option dialogs shown

    explicit Fixture(Settings settings = {}, const QString& argument = {}) {
        // Only these four programs exist; any other program the window looks for in the tools
        // directory is missing, which missing_program_is_reported_with_its_path relies on.
        for (const char* p : {"orvo", "orvoplay", "kvtinfo", "orvoconv"}) write_recorder(tools.path(), p);
        // Each file starts with a short head and is padded to 24 bytes. The heads differ between
        // a.orv, b.orv and old.orv, and old.orv is the one reported as outdated.
        kvttest::write_file(files.filePath("a.orv"), "ORVi" + QByteArray(20, 'a'));
        kvttest::write_file(files.filePath("b.orv"), "ORVh" + QByteArray(20, 'b'));
        kvttest::write_file(files.filePath("z.zmb"), "ZMB4" + QByteArray(20, 'z'));
        kvttest::write_file(files.filePath("old.orv"), "ORVc" + QByteArray(20, 'o'));
        kvttest::write_file(files.filePath("pic.bmp"), "BM" + QByteArray(20, 'p'));
        kvttest::write_file(files.filePath("clip.y4m"), "YUV4MPEG2 W2 H2\n");
        kvttest::write_file(files.filePath("prog.exe"),
                            trailer_movie("ORVi" + QByteArray(20, 'm'), "/l2 /x"));
        // The window starts in the files directory, so tests select and expect bare names such as
        // "clip.y4m".
        settings.path = files.path();
        window = std::make_unique<MainWindow>(settings, tools.path() + "/", argument);
        window->set_prompter(prompter);
        // With no modifier keys reported, buttons start programs instead of showing the command
        // (shift_shows_the_command_and_starts_nothing overrides this).
        window->launcher().modifiers = [] { return Qt::KeyboardModifiers(); };
        // A player dialog plays once with the settings it shows; the others close.
        window->run_dialog = [this](QDialog& d) {
            dialogs << d.windowTitle();
            if (auto* player = qobject_cast<PlayerDialogBase*>(&d)) player->button("&Play")->click();
        };
    }
    // Selects the names in the window's file list, then clicks the button with that label. A
    // missing label fails the test with the label as its message.
    void press(const char* label, const QStringList& names) {
        window->select(names);
        QPushButton* b = window->button(label);
        QVERIFY2(b, label);
        b->click();
    }
    // Waits until the stand-in program has run `count` times.
    QList<QStringList> runs_of(const QString& program, int count) {
        (void)QTest::qWaitFor([&] { return runs(tools.path(), program).size() >= count; }, 20000);
        return runs(tools.path(), program);
    }
    // Waits until the stand-in program has written its arguments.
    QStringList args_of(const QString& program) {
        (void)QTest::qWaitFor([&] { return !recorded(tools.path(), program).isEmpty(); }, 20000);
        return recorded(tools.path(), program);
    }
};

}  // namespace

class FrontendWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. Every test gets a fresh profile file (p1.ini, p2.ini and so on, since
    // the counter is incremented first) in one directory kept for the whole run, so settings saved
    // by one test are not loaded by the next.
    void init() {
        static QTemporaryDir config;
        qputenv("FRAMEWRIGHT_CONFIG",
                config.filePath(QString("p%1.ini").arg(++profile_count_)).toLocal8Bit());
    }
    void has_the_tool_panel();
    void shift_shows_the_command_and_starts_nothing();
    void compressor_runs_with_default_output_and_saved_options();
    void play_starts_each_player_with_its_own_files();
    void advanced_play_checks_kinds();
    void file_info_runs_once_per_file();
    void missing_program_is_reported_with_its_path();
    void startup_argument_opens_the_player_or_list_editor();
    void status_window_shows_records_and_answers_questions();
    void status_window_reports_a_failed_program();
    void status_window_shows_plain_output();
    void cancel_and_close_reach_the_program();
    void profile_is_written_back_on_close();
    void scheduler_is_started_when_none_answers();
    void mixer_choice_asks_only_for_mixed_kinds();
    void placement_restores_position_and_size();

private:
    int profile_count_ = 0;
};

void FrontendWindow::has_the_tool_panel() {
    Fixture f;
    // All sixteen labels must exist, including their "&" accelerator markers, since button() is
    // looked up by the exact text.
    const char* labels[] = {"&Orvo",           "&Zemb",         "Ad&vanced play", "Mi&x in sound",
                            "C&onvert a file", "Analy&ze file", "&List files...", "Fil&e info",
                            "S&ystem info",    "Bat&ch",        "New ve&rsion?",  "&Help",
                            "FA&Qs",           "&About",        "&Play",          "Close"};
    for (const char* l : labels) QVERIFY2(f.window->button(l), l);
    QCOMPARE(f.window->windowTitle(), QString("Framewright"));
    f.press("&About", {});
    QCOMPARE(f.prompter.shown.last().caption, QString("About Framewright..."));
    QVERIFY(f.prompter.shown.last().text.contains("1.5x") && f.prompter.shown.last().text.contains("4.1e"));
}

void FrontendWindow::shift_shows_the_command_and_starts_nothing() {
    Settings s;
    s.orvo_comp = "/d300000";
    Fixture f(s);
    // Shift held: the command line is shown and copied to the clipboard instead of being run.
    f.window->launcher().modifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
    f.press("&Orvo", {"clip.y4m"});
    const QString want = f.tools.path() + "/orvo \"clip.y4m\" \"clip.orv\" /d300000";
    QCOMPARE(f.prompter.shown.size(), 1);
    QCOMPARE(f.prompter.shown[0].caption, QString("Orvo Compressor command:"));
    QCOMPARE(f.prompter.shown[0].text, want);
    QCOMPARE(QGuiApplication::clipboard()->text(), want);
    QVERIFY(f.window->launcher().windows().isEmpty());
    // Lets pending events run once, so a program started by mistake would get a chance to show up
    // in the recorder.
    QTest::qWait(0);
    QVERIFY(recorded(f.tools.path(), "orvo").isEmpty());
}

void FrontendWindow::compressor_runs_with_default_output_and_saved_options() {
    Settings s;
    s.orvo_comp = "/d300000 /o\"/tmp/x y\"";
    Fixture f(s);
    f.press("&Orvo", {"clip.y4m"});
    // The output name is derived from the input (clip.y4m to clip.orv). The saved options are
    // split at spaces but not inside quotes, which stay in the argument, and "/#pid" comes last.
    QCOMPARE(f.args_of("orvo"),
             (QStringList{"clip.y4m", "clip.orv", "/d300000", "/o\"/tmp/x y\"", "/#" + f.pid}));
    QVERIFY(f.prompter.shown.isEmpty());
    // Several files, not batched: refused.
    f.prompter.answers = {Answer::no};
    f.press("&Orvo", {"clip.y4m", "pic.bmp"});
    QCOMPARE(f.prompter.texts(), (QStringList{text::kBatchQuestion, text::kSingleFileOnly}));
}

void FrontendWindow::play_starts_each_player_with_its_own_files() {
    Fixture f;
    f.press("&Play", {"a.orv", "z.zmb", "b.orv"});
    // One player program reads both formats; it is started once per kind.
    auto played = f.runs_of("orvoplay", 2);
    // Both runs finish in any order; sorting longest first puts the two-file .orv run before the
    // .zmb run.
    std::sort(played.begin(), played.end(),
              [](const QStringList& a, const QStringList& b) { return a.size() > b.size(); });
    QCOMPARE(played,
             (QList<QStringList>{{"a.orv", "b.orv", "/!", "/#" + f.pid}, {"z.zmb", "/!", "/#" + f.pid}}));
    QVERIFY(f.prompter.shown.isEmpty());
}

void FrontendWindow::file_info_runs_once_per_file() {
    Fixture f;
    f.press("Fil&e info", {"a.orv", "pic.bmp"});
    auto ran = f.runs_of("kvtinfo", 2);
    // The two runs may finish in either order; sorting makes the comparison fixed. Here the pid
    // option comes before the file name.
    std::sort(ran.begin(), ran.end());
    QCOMPARE(ran, (QList<QStringList>{{"/#" + f.pid, "a.orv"}, {"/#" + f.pid, "pic.bmp"}}));
    f.press("Fil&e info", {});
    QCOMPARE(f.prompter.texts(), QStringList{text::kNoFile});
}

void FrontendWindow::advanced_play_checks_kinds() {
    struct Case {
        QStringList names;
        QStringList texts;
    };
    const Case cases[] = {
        {{}, {text::kNoFile}},
        {{"pic.bmp"}, {text::kAdvancedOnlyMovies}},
        {{"a.orv", "z.zmb"}, {text::kMixedKinds}},
        {{"old.orv"}, {text::kOutdatedOrvo}},
    };
    // A fresh Fixture per case keeps each prompter's record to that case's messages.
    for (const Case& c : cases) {
        Fixture f;
        f.press("Ad&vanced play", c.names);
        QCOMPARE(f.prompter.texts(), c.texts);
    }
    // A movie inside a program goes as "program|offset", with the options stored with it.
    Settings s;
    s.orvo_play = "/saved";
    Fixture f(s);
    f.press("Ad&vanced play", {"a.orv", "prog.exe"});
    // The dialog shows "/l2 /x": the empty left edge is not written again.
    QCOMPARE(f.args_of("orvoplay"), (QStringList{"a.orv", "prog.exe|64", "/l2", "/#" + f.pid}));
    QCOMPARE(f.dialogs, QStringList{"Orvo Player - \"a.orv\" \"prog.exe\" ..."});
    // The options shown in the dialog are used for that run only; the saved setting keeps its
    // earlier value.
    QCOMPARE(f.window->settings().orvo_play, QString("/saved"));  // put back afterwards
}

void FrontendWindow::missing_program_is_reported_with_its_path() {
    struct Case {
        const char* button;
        QStringList names;
        const char* text;
        const char* program;
    };
    const Case cases[] = {
        {"&Zemb", {"clip.y4m"}, "Error loading the Zembra Compressor.", "zemb"},
        {"S&ystem info", {}, "Error loading KVT system info.", "kvtsi"},
        {"Analy&ze file", {"a.orv"}, "Error loading KVTAna.", "kvtana"},
    };
    // Each case names a program the Fixture never wrote, so the notice is an error whose detail
    // gives the full path looked for.
    for (const Case& c : cases) {
        Fixture f;
        f.press(c.button, c.names);
        QCOMPARE(f.prompter.shown.size(), 1);
        QCOMPARE(f.prompter.shown[0].caption, QString("Notice..."));
        QCOMPARE(f.prompter.shown[0].text, QString(c.text));
        QVERIFY(f.prompter.shown[0].error);
        QCOMPARE(f.prompter.shown[0].detail, QString("No program at %1/%2.").arg(f.tools.path(), c.program));
    }
    Fixture f;
    // The one player program serves both kinds, so removing it makes a .zmb play fail with the
    // Zembra player message.
    QFile::remove(f.tools.path() + "/orvoplay");
    f.press("&Play", {"z.zmb"});
    QCOMPARE(f.prompter.texts(), QStringList{text::kErrorLoadingZembraPlayer});
    Fixture g;
    // kvtana is missing here too, yet the only message is the movies-only one: the file's kind is
    // checked before the program is looked for.
    g.press("Analy&ze file", {"pic.bmp"});
    QCOMPARE(g.prompter.texts(), QStringList{text::kAnalyzeOnlyMovies});
}

void FrontendWindow::startup_argument_opens_the_player_or_list_editor() {
    {
        // The inner scope destroys this Fixture, and with it its window, before the next one is
        // built.
        Fixture f({}, "a.orv");
        f.window->show();
        QCOMPARE(f.args_of("orvoplay"), (QStringList{"a.orv", "/#" + f.pid}));
    }
    // Spaces around the argument and an upper-case extension still lead to the list editor.
    Fixture f({}, "  jobs.LIST ");
    f.window->show();
    QCOMPARE(f.prompter.texts(), QStringList{});
    QCOMPARE(f.dialogs, QStringList{"List file editor - Untitled.lst"});  // no such list: a new one
    f.window->hide();
    // A second show must not open the editor again; the dialog count stays at one.
    f.window->show();  // the argument is handled once
    QCOMPARE(f.dialogs.size(), 1);
}

void FrontendWindow::status_window_shows_records_and_answers_questions() {
    QTemporaryDir dir;
    const QString tool = dir.filePath("talker");
    // Records are tab-separated lines on standard output. The script asks a yes/no question, reads
    // the reply from standard input, and reports that reply as its status with tabs turned into
    // spaces.
    write_script(tool,
                 "printf 'open\\tTalker\\tin -> out\\n'\n"
                 "printf 'progress\\t3\\t4\\tFrame 4 of 4\\n'\n"
                 "printf 'ask\\tyesno\\tno\\tTalker\\tOverwrite out?\\n'\n"
                 "IFS= read -r answer\n"
                 "printf 'status\\tgot %s\\n' \"$(printf '%s' \"$answer\" | tr '\\t' ' ')\"\n"
                 "printf 'summary\\tTalker - in -> out\\\\r\\\\n  Finished\\n'\n"
                 "printf 'close\\t1\\n'\n");
    ScriptedPrompter prompter;
    prompter.answers = {Answer::yes};
    StatusWindow window("Talker Tool", prompter);
    QString why;
    // The arguments are given as a program and an argument list. A false return would leave the
    // reason in why.
    QVERIFY(window.start({tool, {"/#1"}}, dir.path(), why));
    QTRY_VERIFY_WITH_TIMEOUT(window.finished(), 20000);
    QVERIFY(window.succeeded());
    QCOMPARE(prompter.texts(), QStringList{"Overwrite out?"});
    // The window answered "answer", a tab and "yes"; the script's tr turns that into "got answer
    // yes".
    QCOMPARE(window.status_text(), QString("got answer yes"));
    QCOMPARE(window.state().done, 3);
    QCOMPARE(window.state().total, 4);
    // Progress was reported as 3 of 4, but a successful finish sets the bar to 100 regardless.
    QCOMPARE(window.progress_value(), 100);  // a program that finished well fills the bar
    QCOMPARE(window.windowTitle(), QString("Talker"));
    // The summary's "\r\n", written by the script as a literal backslash sequence, arrives in the
    // log as one line break.
    QVERIFY(window.log_text().endsWith("Talker - in -> out\n  Finished"));
    QCOMPARE(window.button_text(), QString("&Done"));
    QVERIFY(window.isVisible());
}

void FrontendWindow::status_window_reports_a_failed_program() {
    QTemporaryDir dir;
    const QString tool = dir.filePath("failer");
    // Writes one record, then a line on standard error, and exits with code 3.
    write_script(tool, "printf 'show\\tFailer\\tx\\n'\necho 'Can not read x' >&2\nexit 3\n");
    ScriptedPrompter prompter;
    StatusWindow window("Failer Tool", prompter);
    QString why;
    QVERIFY(window.start({tool, {}}, dir.path(), why));
    QTRY_VERIFY_WITH_TIMEOUT(window.finished(), 20000);
    QVERIFY(!window.succeeded());
    // The status names the tool's display title and the exit code; the standard error text goes
    // into the log.
    QCOMPARE(window.status_text(), QString("Failer Tool failed (exit code 3)."));
    QVERIFY(window.log_text().contains("Can not read x"));
    QVERIFY(window.isVisible());
}

void FrontendWindow::status_window_shows_plain_output() {
    ScriptedPrompter prompter;
    StatusWindow window("KVTInfo", prompter);
    // feed parses bytes as if they came from the program. Lines that are not records go into the
    // log unchanged. A message record is both logged and shown through the prompter, with its "\t"
    // escape turned into a tab.
    window.feed("File: a.orv\nType: Orvo\nmessage\tinfo\tKVTInfo\tNote\\tthis\n");
    QCOMPARE(window.log_text(), QString("File: a.orv\nType: Orvo\nNote\tthis"));
    QCOMPARE(prompter.texts(), QStringList{"Note\tthis"});
    // 100 KiB with no line end is thrown away rather than buffered.
    window.feed(QByteArray(100 * 1024, 'x'));  // no line end: dropped, not kept growing
    // The leading line end closes the discarded line, so the record after it is still parsed.
    window.feed("\nstatus\tafter\n");
    QCOMPARE(window.status_text(), QString("after"));
}

void FrontendWindow::cancel_and_close_reach_the_program() {
    QTemporaryDir dir;
    const QString tool = dir.filePath("listener");
    // Shows itself, then echoes the first two lines it reads as its status.
    write_script(tool,
                 "printf 'show\\tListener\\tx\\n'\n"
                 "IFS= read -r one\nprintf 'status\\t%s\\n' \"$one\"\n"
                 "IFS= read -r two\nprintf 'status\\t%s then %s\\n' \"$one\" \"$two\"\n");
    ScriptedPrompter prompter;
    StatusWindow window("Listener", prompter);
    QString why;
    QVERIFY(window.start({tool, {}}, dir.path(), why));
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 20000);
    QCOMPARE(window.button_text(), QString("&Cancel"));
    // The window's only push button is the Cancel/Done button; clicking it while the program runs
    // sends "cancel" to it.
    window.findChild<QPushButton*>()->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.status_text(), QString("cancel"), 20000);
    // close() returns false while the program runs and sends "close" to it. The script's second
    // read then gets it and the script ends, finishing the window.
    QVERIFY(!window.close());  // refused while the program runs: it is asked instead
    QTRY_VERIFY_WITH_TIMEOUT(window.finished(), 20000);
    QCOMPARE(window.status_text(), QString("cancel then close"));
    QCOMPARE(window.button_text(), QString("&Done"));
}

void FrontendWindow::profile_is_written_back_on_close() {
    Settings s;
    s.w = 700;
    s.h = 500;
    {
        Fixture f(s);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.window->close();
        // Settings::load reads the profile file chosen in init, which closing the window has just
        // written.
        const Settings back = Settings::load();
        QCOMPARE(back.path, f.files.path());
        QCOMPARE(back.w, f.window->normalGeometry().width());
        // zemb_comp was never set in this test, so the value read back is the value written for an
        // unset field.
        QCOMPARE(back.zemb_comp, QString("/l104"));
        // The version-check date is recorded when an offer would be due; nothing is asked.
        QCOMPARE(back.last_version_check, QDate::currentDate().toString("yyyy-MM-dd"));
        QVERIFY(f.prompter.shown.isEmpty());
    }
}

void FrontendWindow::scheduler_is_started_when_none_answers() {
    // A socket path that cannot exist, so no running scheduler ever answers. The variable stays
    // set for the tests run after this one.
    qputenv("FRAMEWRIGHT_BATCH_SOCKET", QByteArray("/nonexistent/framewright-test.sock"));
    {
        // A stand-in scheduler that never listens: started once with the
        // default list, then the wait ends in a message.
        Fixture f;
        write_recorder(f.tools.path(), "kvtbatch");
        f.window->launcher().scheduler_start_wait_ms = 300;
        f.press("Bat&ch", {"a.orv"});
        // A selection that is not a job list queues into the default list; the scheduler gets that
        // list's path, the pid and "/D".
        QCOMPARE(f.args_of("kvtbatch"), (QStringList{ToolLauncher::default_list_path(), "/#" + f.pid, "/D"}));
        QCOMPARE(f.prompter.texts(), QStringList{text::kSchedulerSilent});
        // A job list selected goes to a scheduler of its own.
        f.press("Bat&ch", {"jobs.rlst"});
        QCOMPARE(f.runs_of("kvtbatch", 2).value(1), (QStringList{"jobs.rlst", "/#" + f.pid}));
    }
    // This Fixture has no kvtbatch, so answering yes to batching two files fails at starting the
    // scheduler.
    Fixture f;  // no kvtbatch at all
    f.prompter.answers = {Answer::yes};
    f.press("&Orvo", {"a.orv", "b.orv"});
    QCOMPARE(f.prompter.texts(), (QStringList{text::kBatchQuestion, text::kErrorLoadingScheduler}));
    QCOMPARE(f.prompter.shown.last().detail, QString("No program at %1/kvtbatch.").arg(f.tools.path()));
}

void FrontendWindow::mixer_choice_asks_only_for_mixed_kinds() {
    const QString orvo_mixer = "Orvo Audio Mixer - a.orv ...";
    const QString zembra_mixer = "Zembra Audio Mixer - z.zmb ...";
    struct Case {
        QStringList names;
        QList<Answer> answers;
        QStringList texts;
        QStringList dialogs;
    };
    // The question is asked only when both kinds are selected. "yes" picks the Orvo mixer and "no"
    // the Zembra one, whichever file comes first. A non-movie alone gives the mixer's own notice.
    const Case cases[] = {
        {{"a.orv"}, {}, {}, {orvo_mixer}},
        {{"z.zmb"}, {}, {}, {zembra_mixer}},
        {{"pic.bmp"}, {}, {mixer_text::kNoMovieOrvo}, {}},
        {{"a.orv", "z.zmb"}, {Answer::yes}, {text::kMixerQuestion}, {orvo_mixer}},
        {{"z.zmb", "a.orv"}, {Answer::no}, {text::kMixerQuestion}, {zembra_mixer}},
        {{}, {}, {text::kNoFile}, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.prompter.answers = c.answers;
        f.press("Mi&x in sound", c.names);
        QCOMPARE(f.prompter.texts(), c.texts);
        QCOMPARE(f.dialogs, c.dialogs);
        // The caption is checked only where an answer was scripted, since only those cases ask a
        // question.
        if (!c.answers.isEmpty()) QCOMPARE(f.prompter.shown[0].caption, QString("Orvo or Zembra Mixer"));
    }
}

void FrontendWindow::placement_restores_position_and_size() {
    Settings natural;
    natural.x = 120;
    natural.y = 80;
    // The Fixture's default Settings has W and H of 0: the window keeps the size it had before
    // show and is placed at X, Y.
    Fixture f(natural);  // W and H of 0: the window's own size at X, Y
    const QSize own = f.window->size();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCOMPARE(f.window->pos(), QPoint(120, 80));
    QCOMPARE(f.window->size(), own);
    Settings sized;
    sized.x = 30;
    sized.y = 40;
    sized.w = 820;
    sized.h = 610;
    Fixture g(sized);
    g.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
    QCOMPARE(g.window->geometry(), QRect(30, 40, 820, 610));
    // A saved width narrower than the panel and its margins is not taken.
    Settings narrow = sized;
    // A width of 100 is below the window's minimum width, so the minimum width is used instead;
    // the height is not checked here.
    narrow.w = 100;
    Fixture h(narrow);
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    const QWidget* panel = h.window->button("&Orvo")->parentWidget();
    // The minimum width is larger than the tool panel's preferred width, so it includes the
    // margins around the panel.
    QVERIFY(h.window->minimumWidth() > panel->sizeHint().width());
    QCOMPARE(h.window->width(), h.window->minimumWidth());
    QVERIFY(h.window->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
}

QTEST_MAIN(FrontendWindow)
#include "qtest_frontend_window.moc"
