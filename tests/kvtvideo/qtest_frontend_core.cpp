// The front end's checks that need no window: identification, selection,
// numbered sequences, output names and filters, command lines, records,
// profile values, version-check dates, job lines and the scheduler link.
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "kvtvideo/core/batch_link.h"
#include "kvtvideo/core/file_kind.h"
#include "kvtvideo/core/job_list.h"
#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/core/selection.h"
#include "kvtvideo/core/sequence.h"
#include "kvtvideo/core/settings.h"
#include "kvtvideo/core/tool_command.h"
#include "kvtvideo/core/tool_records.h"
#include "kvtvideo/core/version_check.h"
#include "support/scripted_prompter.h"

using namespace kvt;
using kvttest::ScriptedPrompter;

namespace {

// A program file with a movie appended: program bytes, movie, options, trailer.
QByteArray program_with_movie(const QByteArray& program, const QByteArray& movie, const QByteArray& options,
                              quint64 offset_override = 0, const char* magic = "FWMOVIE1") {
    // An offset of 0 means the movie starts right after the program bytes.
    const quint64 offset = offset_override ? offset_override : static_cast<quint64>(program.size());
    // The trailer is 24 bytes. Bytes 0–7 hold the offset and bytes 8–11 the options length, both
    // least significant byte first. Bytes 16–23 hold the magic, and bytes 12–15 stay zero.
    QByteArray trailer(24, '\0');
    for (int i = 0; i < 8; ++i) trailer[i] = static_cast<char>(offset >> (8 * i));
    for (int i = 0; i < 4; ++i) trailer[8 + i] = static_cast<char>(options.size() >> (8 * i));
    trailer.replace(16, 8, magic);
    return program + movie + options + trailer;
}

// The header is 64 bytes in all, which is why the single-movie rows expect offset 64.
const QByteArray kElf = QByteArray(
                            "\x7f"
                            "ELF",
                            4) +
                        QByteArray(60, '\x01');

// Two movies in one program: the first ends with a trailer of its own, the
// last trailer counts one earlier movie and names the second.
QByteArray program_with_two_movies(const QByteArray& first, const QByteArray& second,
                                   const QByteArray& options) {
    // The first movie gets an empty-options trailer of its own, and that whole result becomes the
    // program for the second movie.
    const QByteArray with_first = program_with_movie(kElf, first, "");
    QByteArray bytes = program_with_movie(with_first, second, options);
    // size − 12 is byte 12 of the last 24-byte trailer, the field program_with_movie leaves at
    // zero; here it is set to 1.
    bytes[bytes.size() - 12] = 1;
    return bytes;
}

}  // namespace

class FrontendCore : public QObject {
    Q_OBJECT
private slots:
    void identifies_each_kind();
    void reads_selection_names();
    void checks_selections_with_their_messages();
    void finds_numbered_sequences();
    void offers_a_sequence_with_its_question();
    void names_outputs_from_the_kind_table();
    void gives_filters_from_the_tables();
    void builds_each_tool_command_line();
    void splits_saved_options_into_arguments();
    void tracks_records_into_status_state();
    void reads_and_writes_profile_values();
    void dates_the_version_check();
    void reads_and_writes_job_lists();
    void maps_job_lines_to_programs();
    void parses_scheduler_link_requests();
    void survives_arbitrary_input();
};

void FrontendCore::identifies_each_kind() {
    QTemporaryDir dir;
    // Both movie bodies are 44 bytes: four signature bytes and 40 filler bytes.
    const QByteArray orvo = "ORVi" + QByteArray(40, 'x');
    const QByteArray zembra = "ZMB4" + QByteArray(40, 'z');
    struct Case {
        const char* name;
        QByteArray bytes;
        bool look;
        FileKind kind;
        quint64 offset;
        const char* options;
    };
    // Each row gives the file's bytes, whether program files are searched, and the expected kind,
    // movie offset and player options. "ORVh" alone is enough to match, while the three bytes
    // "ORV" are too short.
    const Case cases[] = {
        {"f.orv", "ORVf....", false, FileKind::orvo, 0, ""},
        {"g.orv", "ORVg....", false, FileKind::orvo, 0, ""},
        {"h.orv", "ORVh", false, FileKind::orvo, 0, ""},
        {"i.orv", orvo, false, FileKind::orvo, 0, ""},
        {"old.orv", "ORVa....", false, FileKind::outdated_orvo, 0, ""},
        {"beta.orv", "ORVZ", false, FileKind::outdated_orvo, 0, ""},
        {"z2.zmb", "ZMB2....", false, FileKind::zembra, 0, ""},
        {"z4.zmb", zembra, false, FileKind::zembra, 0, ""},
        {"z3.zmb", "ZMB3....", false, FileKind::other, 0, ""},
        {"wave.wav", "RIFF....WAVE", false, FileKind::other, 0, ""},
        {"short.orv", "ORV", false, FileKind::other, 0, ""},
        {"empty.orv", "", false, FileKind::other, 0, ""},
        // Movies inside program files, found only when asked to look.
        {"player.exe", program_with_movie(kElf, orvo, "/l2 /f~~"), true, FileKind::orvo, 64, "/l2 /f"},
        {"PLAYER2.EXE", program_with_movie(kElf, zembra, ""), true, FileKind::zembra, 64, ""},
        {"plain.exe", program_with_movie(kElf, orvo, ""), false, FileKind::other, 0, ""},
        {"noext", program_with_movie(kElf, orvo, ""), true, FileKind::other, 0, ""},
        {"bare.exe", kElf, true, FileKind::other, 0, ""},
        {"wrongmagic.exe", program_with_movie(kElf, orvo, "", 0, "FWMOVIE2"), true, FileKind::other, 0, ""},
        // Trailer numbers beyond the file are not believed.
        {"farout.exe", program_with_movie(kElf, orvo, "", 1ull << 40), true, FileKind::other, 0, ""},
        {"movieexe.exe", orvo, true, FileKind::orvo, 0, ""},
        // Several movies: the trailer names the last one.
        {"two.exe", program_with_two_movies(orvo, zembra, "/s"), true, FileKind::zembra, 64 + 44 + 24, "/s"},
        // Options longer than an option line, or leaving no movie, are a damaged trailer.
        {"longopts.exe", program_with_movie(kElf, orvo, QByteArray(1024, 's')), true, FileKind::other, 0, ""},
        {"nomovie.exe", program_with_movie(kElf, "", "/s"), true, FileKind::other, 0, ""},
    };
    // The two.exe offset, 64 + 44 + 24 = 132, skips the program, the first movie and its trailer.
    // The player.exe options read back as "/l2 /f", without the "~~" written into the file.
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        kvttest::write_file(path, c.bytes);
        const Identified id = identify_file(path, c.look);
        QVERIFY2(id.kind == c.kind, c.name);
        QCOMPARE(id.offset, c.offset);
        QCOMPARE(id.player_options, QString(c.options));
        // movie_name adds |offset only for a nonzero offset, giving p.exe|64 for a movie inside a
        // program and plain p.exe otherwise.
        QCOMPARE(movie_name("p.exe", id), c.offset ? QString("p.exe|%1").arg(c.offset) : QString("p.exe"));
    }
    // A file that does not exist is reported as other, not as an error.
    QVERIFY(identify_file(dir.filePath("missing.orv"), true).kind == FileKind::other);

    ScriptedPrompter prompter;
    // With a prompter, only the outdated file raises a notice; the current one shows nothing.
    identify_file(dir.filePath("old.orv"), false, prompter);
    identify_file(dir.filePath("i.orv"), false, prompter);
    QCOMPARE(prompter.texts(), QStringList{text::kOutdatedOrvo});
    QCOMPARE(prompter.shown[0].caption, QString("Notice..."));
}

void FrontendCore::reads_selection_names() {
    struct Case {
        const char* text;
        QStringList names;
    };
    // Names are trimmed. Unquoted text counts as one name even with blanks, while quoted names are
    // split on their quotes.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"my clip.avi", {"my clip.avi"}},
        {"  my clip.avi  ", {"my clip.avi"}},
        {"\"my clip.avi\"", {"my clip.avi"}},
        {"\"a b.orv\" \"c.zmb\"  \"d.y4m\"", {"a b.orv", "c.zmb", "d.y4m"}},
    };
    for (const Case& c : cases) QCOMPARE(selection_names(c.text), c.names);
    // selection_text quotes every name and joins them with single spaces.
    QCOMPARE(selection_text({"a b.orv", "c.zmb"}), QString("\"a b.orv\" \"c.zmb\""));
    // One bare name reads exactly like the same name quoted.
    QCOMPARE(selection_names("x y.avi"), selection_names("\"x y.avi\""));
}

void FrontendCore::checks_selections_with_their_messages() {
    struct Case {
        QStringList names;
        bool batch_ok;
        QList<Answer> answers;
        SelectionCheck result;
        QStringList texts;
    };
    const QStringList two{"a.avi", "b.avi"};
    // Several names ask the batch question when batch is allowed. Yes gives batch, Cancel stops
    // quietly, and No stops after a single-file notice. Without batch, the notice comes at once.
    const Case cases[] = {
        {{}, true, {}, SelectionCheck::stop, {text::kNoFile}},
        {{"a.avi"}, true, {}, SelectionCheck::single, {}},
        {two, true, {Answer::yes}, SelectionCheck::batch, {text::kBatchQuestion}},
        {two, true, {Answer::cancel}, SelectionCheck::stop, {text::kBatchQuestion}},
        {two, true, {Answer::no}, SelectionCheck::stop, {text::kBatchQuestion, text::kSingleFileOnly}},
        {two, false, {}, SelectionCheck::stop, {text::kSingleFileOnly}},
    };
    for (const Case& c : cases) {
        ScriptedPrompter p;
        p.answers = c.answers;
        QVERIFY(check_selection(c.names, c.batch_ok, p) == c.result);
        QCOMPARE(p.texts(), c.texts);
        // Questions carry the batch caption, and notices carry the Notice caption.
        for (const auto& shown : p.shown)
            QCOMPARE(shown.caption, QString(shown.question ? "Batch process?" : "Notice..."));
    }
    QCOMPARE(QString(text::kNoFile), QString("You haven't highlighted a file."));
}

void FrontendCore::finds_numbered_sequences() {
    auto files = [](QStringList names) {
        // The set is held by a shared pointer, so the returned predicate keeps it alive after this
        // lambda returns.
        auto set = std::make_shared<QSet<QString>>(names.begin(), names.end());
        return [set](const QString& n) { return set->contains(n); };
    };
    QStringList frames;
    for (int i = 1; i <= 120; ++i) frames << QString("frame%1.tga").arg(i, 4, 10, QChar('0'));
    struct Case {
        QString name;
        QStringList present;
        QString expected;  // "" when no sequence
    };
    const Case cases[] = {
        {"frame0005.tga", frames, "frame0???.tga*1-120"},
        {"frame0120.tga", frames, "frame0???.tga*1-120"},
        {"a1.tga", {"a1.tga", "a2.tga"}, "a?.tga*1-2"},
        {"shot18.png", {"shot17.png", "shot18.png", "shot19.png"}, "shot1?.png*7-9"},
        {"shot09.png", {"shot08.png", "shot09.png", "shot10.png", "shot11.png"}, "shot??.png*8-11"},
        // Digits of the folder count too, and stay when they do not change.
        {"take7/s05.bmp", {"take7/s04.bmp", "take7/s05.bmp", "take7/s06.bmp"}, "take7/s0?.bmp*4-6"},
        // The counting digits may be left of literal ones.
        {"v2_010.bmp", {"v2_010.bmp", "v2_020.bmp", "v2_030.bmp"}, "v2_0?0.bmp*1-3"},
        {"alone7.tga", {"alone7.tga"}, ""},
        {"nodigits.tga", {"nodigits.tga"}, ""},
        // A gap ends the run.
        {"f3.tga", {"f1.tga", "f3.tga", "f4.tga", "f6.tga"}, "f?.tga*3-4"},
    };
    // The run grows in both directions from the given name, through names the predicate confirms.
    // From frame0120 it reaches down to 1, and from f3 it stops at the missing f2 and f5.
    for (const Case& c : cases) {
        const auto found = find_sequence(c.name, files(c.present));
        QCOMPARE(found ? found->name() : QString(), c.expected);
    }
    // Names with more digits than a number holds still work on the rightmost ones.
    const auto long_name =
        find_sequence("d20261213123456_1.png", files({"d20261213123456_1.png", "d20261213123456_2.png"}));
    // The fourteen-digit date part stays literal, and only the digit after the underscore varies.
    QVERIFY(long_name);
    QCOMPARE(long_name->name(), QString("d20261213123456_?.png*1-2"));
}

void FrontendCore::offers_a_sequence_with_its_question() {
    QTemporaryDir dir;
    for (int i = 1; i <= 120; ++i)
        kvttest::write_file(dir.filePath(QString("frame%1.tga").arg(i, 4, 10, QChar('0'))), "x");
    const QString name = dir.filePath("frame0005.tga");
    ScriptedPrompter yes;
    yes.answers = {Answer::yes};
    // Yes returns the folder path joined to the pattern and the range.
    QCOMPARE(offer_sequence(name, yes), dir.filePath("frame0???.tga") + "*1-120");
    QCOMPARE(yes.shown.size(), 1);
    QCOMPARE(yes.shown[0].caption, QString("Treat as sequence?"));
    QCOMPARE(yes.shown[0].text,
             QString("File, \"%1\", appears to be part of a sequence of files (1 to 120).\n"
                     "Do you want to treat the sequence as a single animation?")
                 .arg(name));
    ScriptedPrompter no;
    no.answers = {Answer::no};
    // No keeps the plain file name, and a file with no run asks nothing at all.
    QCOMPARE(offer_sequence(name, no), name);
    ScriptedPrompter none;
    QCOMPARE(offer_sequence(dir.filePath("other1.tga"), none), dir.filePath("other1.tga"));
    QVERIFY(none.shown.isEmpty());
}

void FrontendCore::names_outputs_from_the_kind_table() {
    struct Case {
        const char* name;
        int kind;
        const char* out;
    };
    // An AVI output of an AVI input gains a New_ prefix, and the extension always comes lowercase
    // from the table. A dot in a folder name is not taken as an extension, and a sequence pattern
    // loses its ? marks and range.
    const Case cases[] = {
        {"clip.y4m", kKindOrv, "clip.orv"},
        {"clip.avi", kKindAvi, "New_clip.avi"},
        {"CLIP.AVI", kKindAvi, "New_CLIP.avi"},
        {"dir.v2/clip.AVI", kKindAvi, "dir.v2/New_clip.avi"},
        {"dir.v2/noext", kKindZmb, "dir.v2/noext.zmb"},
        {"frame0???.tga*1-120", kKindAvi, "frame0.avi"},
        {"a.orv", kKindZmb, "a.zmb"},
        {"a.orv", kKindExe, "a.exe"},
        {"list.txt", kKindLst, "list.lst"},
        {"x.bmp", kKindPng, "x.png"},
    };
    for (const Case& c : cases) QCOMPARE(default_output_name(c.name, c.kind), QString(c.out));
    const char* extensions[] = {"orv", "zmb", "lst", "avi", "wav", "flc", "bmp",
                                "gif", "jpg", "tga", "tif", "pcx", "png", "exe"};
    // The kind table must list these extensions in the order of the kind numbers.
    for (int k = 0; k < kKindCount; ++k) QCOMPARE(QString(kind_table()[k].extension), QString(extensions[k]));
}

void FrontendCore::gives_filters_from_the_tables() {
    // Save filters come as description and pattern pairs, followed by the all-files pair. List
    // files accept two extensions.
    QCOMPARE(save_filter_entries(kKindAvi),
             (QStringList{"AVI files (*.avi)", "*.avi", "All files (*.*)", "*.*"}));
    QCOMPARE(save_filter_entries(kKindLst),
             (QStringList{"List files (*.lst)", "*.lst;*.list", "All files (*.*)", "*.*"}));
    QCOMPARE(save_filter_entries(kKindOrv)[0], QString("Orvo Video files (*.orv)"));
    QCOMPARE(save_filter_entries(kKindZmb)[0], QString("Zembra Video files (*.zmb)"));
    QCOMPARE(QString(main_filters()[kStartFilter].text).left(20), QString("All graphics files ("));
    QCOMPARE(QString(main_filters()[3].patterns), QString("*.orv;*.exe"));
    // Patterns are split on semicolons with empty parts dropped, and *.* becomes *.
    QCOMPARE(name_filters("*.orv;*.exe;"), (QStringList{"*.orv", "*.exe"}));
    QCOMPARE(name_filters("*.*"), QStringList{"*"});
    // qt_filter appends the patterns to the description, separated by blanks and in parentheses.
    QCOMPARE(qt_filter("List files (*.lst)", "*.lst;*.list"), QString("List files (*.lst) (*.lst *.list)"));
}

void FrontendCore::builds_each_tool_command_line() {
    // Every command is the bin folder plus the program name, and the number is appended as /# to
    // most of them.
    const CommandBuilder b("/opt/fw/bin/", 4242);
    struct Case {
        ToolCommand command;
        const char* text;
    };
    // kvtinfo takes /# before its name, and kvtana gets none. Plain players add /!, and the Zembra
    // plain player also runs orvoplay. The default scheduler adds /D, and a hint file goes in as
    // /@ with a * in front of its quoted name.
    const Case cases[] = {
        {b.compressor(program::kOrvo, "my clip.y4m", "my clip.orv", "/d300000 /o\"/tmp/x y\"", ""),
         "/opt/fw/bin/orvo \"my clip.y4m\" \"my clip.orv\" /d300000 /o\"/tmp/x y\" /#4242"},
        {b.compressor(program::kZemb, "a.avi", "a.zmb", "/l104", "/tmp/hint 1.txt"),
         "/opt/fw/bin/zemb \"a.avi\" \"a.zmb\" /l104 /@\"*/tmp/hint 1.txt\" /#4242"},
        {b.compressor(program::kOrvo, "frame0???.tga*1-120", "frame0.orv", "", ""),
         "/opt/fw/bin/orvo \"frame0???.tga*1-120\" \"frame0.orv\" /#4242"},
        {b.converter("in.orv", "in.avi", "/z"), "/opt/fw/bin/orvoconv \"in.orv\" \"in.avi\" /z /#4242"},
        {b.mixer(program::kOrvoMix, "m.orv", "s.wav", "o.orv", ""),
         "/opt/fw/bin/orvomix \"m.orv\" \"s.wav\" \"o.orv\" /#4242"},
        {b.mixer(program::kZembMix, "m.zmb", "s.wav", "o.zmb", "/l104"),
         "/opt/fw/bin/zembmix \"m.zmb\" \"s.wav\" \"o.zmb\" /l104 /#4242"},
        {b.player(program::kOrvoPlay, {"a.orv", "prog.exe|8192"}, "/l2"),
         "/opt/fw/bin/orvoplay \"a.orv\" \"prog.exe|8192\" /l2 /#4242"},
        {b.plain_player(program::kOrvoPlay, {"a.orv", "b c.orv"}),
         "/opt/fw/bin/orvoplay \"a.orv\" \"b c.orv\" /! /#4242"},
        {b.plain_player(program::kZembPlay, {"z.zmb"}), "/opt/fw/bin/orvoplay \"z.zmb\" /! /#4242"},
        {b.file_info("clip.orv"), "/opt/fw/bin/kvtinfo /#4242 \"clip.orv\""},
        {b.analyzer("prog.exe|8192"), "/opt/fw/bin/kvtana \"prog.exe|8192\""},
        {b.system_info(), "/opt/fw/bin/kvtsi /#4242"},
        {b.scheduler("jobs.rlst"), "/opt/fw/bin/kvtbatch \"jobs.rlst\" /#4242"},
        {b.default_scheduler("/home/me/.config/framewright/Default.rlst"),
         "/opt/fw/bin/kvtbatch \"/home/me/.config/framewright/Default.rlst\" /#4242 /D"},
        // A name at the root would read as a switch: it is written so it can't.
        {b.file_info("/x"), "/opt/fw/bin/kvtinfo /#4242 \"/./x\""},
    };
    for (const Case& c : cases) QCOMPARE(c.command.text(), QString(c.text));
    // Names stay single arguments: nothing in them is split or interpreted.
    const ToolCommand nasty = b.converter("a; rm -rf ~ $(x).avi", "o`y`.avi", "");
    QCOMPARE(nasty.arguments, (QStringList{"a; rm -rf ~ $(x).avi", "o`y`.avi", "/#4242"}));
    // text_without_owner leaves out the /# part.
    QCOMPARE(b.compressor(program::kOrvo, "a.y4m", "a.orv", "/d9", "").text_without_owner(),
             QString("/opt/fw/bin/orvo \"a.y4m\" \"a.orv\" /d9"));
    // Job lines quote each name and trim the options, and empty options add nothing.
    QCOMPARE(job_line("Orvo", {"a b.y4m", "a b.orv"}, " /d300000 "),
             QString("Orvo \"a b.y4m\" \"a b.orv\" /d300000"));
    QCOMPARE(job_line("OrvoConv", {"a.orv", "a.avi"}, ""), QString("OrvoConv \"a.orv\" \"a.avi\""));
    // The cd line leaves the folder unquoted even when it contains blanks.
    QCOMPARE(job_cd_line("/home/me/my clips"), QString("cd /home/me/my clips"));
}

void FrontendCore::splits_saved_options_into_arguments() {
    struct Case {
        const char* options;
        QStringList args;
    };
    // Options are split on blanks outside quotes. Quotes around a whole argument are removed and
    // quotes inside one are kept, and a leading root slash becomes /./ as in commands.
    const Case cases[] = {
        {"", {}},
        {"  /l104   /z ", {"/l104", "/z"}},
        {"/o\"/tmp/x y.orv\" /d5", {"/o\"/tmp/x y.orv\"", "/d5"}},
        {"\"some name.wav\" /m", {"some name.wav", "/m"}},
        {"\"/root.wav\"", {"/./root.wav"}},
    };
    for (const Case& c : cases) QCOMPARE(option_arguments(c.options), c.args);
}

void FrontendCore::tracks_records_into_status_state() {
    QCOMPARE(parse_record("progress\t3\t10\tFrame 4\\t of\\\\10\\x21\n")->fields,
             (QStringList{"3", "10", "Frame 4\t of\\10!"}));
    QVERIFY(!parse_record("\n"));
    StatusTracker t;
    QCOMPARE(t.state().status, QString("Loading..."));
    QCOMPARE(t.percent(), -1);
    // Progress 5 of 20 sets 25 percent. The next two progress lines have a done count above the
    // total or no numbers, and both leave 25. An unknown keyword changes nothing, and close 1 also
    // sets keep_open.
    const char* lines[] = {
        "open\tOrvo Compressor\ta.y4m -> a.orv",
        "progress\t5\t20\tFrame 6 of 20",
        "progress\t9\t4\tbroken counts keep the bar",
        "progress\tx\t4\tnot numbers either",
        "status\tAlmost",
        "summary\tOrvo Compressor - a.y4m -> a.orv\\r\\n  Done",
        "newer\tkeyword\tignored",
        "close\t1",
    };
    for (const char* l : lines) t.apply(*parse_record(l));
    QCOMPARE(t.state().caption, QString("Orvo Compressor"));
    QCOMPARE(t.state().subtitle, QString("a.y4m -> a.orv"));
    QCOMPARE(t.percent(), 25);
    QCOMPARE(t.state().status, QString("Almost"));
    QCOMPARE(t.state().summary, QString("Orvo Compressor - a.y4m -> a.orv\r\n  Done"));
    QVERIFY(t.state().closed && t.state().keep_open);
    // ask needs buttons, a default, a caption and a text. Unknown buttons or too few fields give
    // no question.
    const auto asked = t.apply(*parse_record("ask\tyesnocancel\tno\tOrvo\tOverwrite a.orv?"));
    QVERIFY(asked.question);
    QVERIFY(asked.question->buttons == AskButtons::yes_no_cancel);
    QCOMPARE(asked.question->default_answer, QString("no"));
    QCOMPARE(asked.question->text, QString("Overwrite a.orv?"));
    QVERIFY(!t.apply(*parse_record("ask\tmaybe\tno\tOrvo\tOdd buttons")).question);
    QVERIFY(!t.apply(*parse_record("ask\tyesno")).question);  // too few fields
    const auto said = t.apply(*parse_record("message\terror\tOrvo\tCan't open a.y4m"));
    QVERIFY(said.message && said.message->error);
    // answer_line builds the reply record that is written back.
    QCOMPARE(answer_line("yes"), QByteArray("answer\tyes\n"));
}

void FrontendCore::reads_and_writes_profile_values() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("cfg/framewright.ini");
    // Points the settings file at a path that does not exist yet, inside a folder that does not
    // exist either.
    qputenv("FRAMEWRIGHT_CONFIG", ini.toLocal8Bit());
    const Settings d = Settings::load();  // no file: every default
    QCOMPARE(d.orvo_comp, QString());
    QCOMPARE(d.zemb_comp, QString("/l104"));
    QCOMPARE(d.orvo_conv, QString("/z"));
    QCOMPARE(d.orvo_mix, QString());
    QCOMPARE(d.zemb_mix, QString("/l104"));
    QCOMPARE(d.orvo_play, QString());
    QCOMPARE(d.zemb_play, QString());
    QCOMPARE(d.path, QString());
    QCOMPARE(QList<int>({d.x, d.y, d.w, d.h}), QList<int>({100, 100, 0, 0}));
    QCOMPARE(d.last_version_check, QString("2003-08-27"));

    kvttest::write_file(ini,
                        "[Other]\nX=5\n[Framewright]\nOrvoComp=/d300000 /o\"/tmp/a b\"\nX=-20\nW=640\n"
                        "LastVersionCheckDate=2026-12-01 and more text\n");
    Settings s = Settings::load();
    QCOMPARE(s.orvo_comp, QString("/d300000 /o\"/tmp/a b\""));
    QCOMPARE(s.x, -20);
    QCOMPARE(s.w, 640);
    QCOMPARE(s.zemb_comp, QString("/l104"));
    QCOMPARE(s.last_version_check, QString("2026-12-01 and"));  // at most 14 characters

    s.path = "/home/me/clips";
    s.orvo_conv = "";
    s.h = 480;
    // Saving keeps the other section ahead of [Framewright] and writes every value, defaults
    // included, such as ZembComp=/l104.
    QVERIFY(s.save());
    const Settings back = Settings::load();
    QCOMPARE(back.path, QString("/home/me/clips"));
    QCOMPARE(back.orvo_conv, QString());  // an empty value is kept, not the default
    QCOMPARE(back.h, 480);
    QCOMPARE(back.orvo_comp, s.orvo_comp);
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = file.readAll();
    QVERIFY(text.startsWith("[Other]\nX=5\n[Framewright]\n"));
    QVERIFY(text.contains("\nX=-20\n") && text.contains("\nH=480\n") && text.contains("\nZembComp=/l104\n"));
}

void FrontendCore::dates_the_version_check() {
    struct Case {
        QDate today;
        const char* two_months;
        const char* week;
    };
    // two_months_before keeps the day and steps back two months, across a year boundary when
    // needed. week_before takes seven days off the day of the month and, below 1, borrows 30 from
    // the previous month. That gives 5 − 7 + 30 = 28 in December, and 7 − 7 + 30 = 30 even in
    // February.
    const Case cases[] = {
        {{2026, 12, 13}, "2026-10-13", "2026-12-06"}, {{2026, 1, 5}, "2025-11-05", "2025-12-28"},
        {{2026, 2, 28}, "2025-12-28", "2026-02-21"},  {{2026, 3, 7}, "2026-01-07", "2026-02-30"},
        {{2026, 3, 8}, "2026-01-08", "2026-03-01"},
    };
    for (const Case& c : cases) {
        QCOMPARE(two_months_before(c.today), QString(c.two_months));
        QCOMPARE(week_before(c.today), QString(c.week));
    }
    // A check is due when the last one is earlier than a week ago. With today at 2026-12-13,
    // week_before gives 2026-12-06, so 2026-12-05 is due and 2026-12-06 itself is not.
    QVERIFY(version_check_due({2026, 12, 13}, "2003-08-27"));
    QVERIFY(version_check_due({2026, 12, 13}, "2026-12-05"));
    QVERIFY(!version_check_due({2026, 12, 13}, "2026-12-06"));
    QVERIFY(!version_check_due({2003, 10, 20}, "2003-01-01"));  // not two months past the build date
}

void FrontendCore::reads_and_writes_job_lists() {
    const QString text =
        "; saved by hand\ncd /home/me/clips\nOrvo \"a.y4m\" \"a.orv\" /d9\n\n"
        "cd \"/tmp/x y\"\nOrvoConv \"b.orv\" \"b.avi\" /z\nZemb \"c.avi\" \"c.zmb\"\n";
    // Lines starting with ; and blank lines are dropped. Each cd sets the folder for the jobs
    // after it, with any quotes removed.
    const QList<Job> jobs = parse_job_list(text);
    const QList<Job> want = {{"/home/me/clips", "Orvo \"a.y4m\" \"a.orv\" /d9"},
                             {"/tmp/x y", "OrvoConv \"b.orv\" \"b.avi\" /z"},
                             {"/tmp/x y", "Zemb \"c.avi\" \"c.zmb\""}};
    QCOMPARE(jobs, want);
    // The writer adds a cd only when the folder changes, and writes it unquoted.
    QCOMPARE(job_list_text(jobs), QString("cd /home/me/clips\nOrvo \"a.y4m\" \"a.orv\" /d9\ncd /tmp/x y\n"
                                          "OrvoConv \"b.orv\" \"b.avi\" /z\nZemb \"c.avi\" \"c.zmb\"\n"));
    // Reading the written text gives back the same jobs.
    QCOMPARE(parse_job_list(job_list_text(jobs)), jobs);
}

void FrontendCore::maps_job_lines_to_programs() {
    struct Case {
        const char* line;
        const char* program;
        QStringList args;
    };
    // The program word is matched regardless of case and mapped to a lowercase file in the bin
    // folder. The number goes last as /#7, and a line with no names still gets it.
    const Case cases[] = {
        {"Orvo \"a b.y4m\" \"a b.orv\" /d9", "/bin/fw/orvo", {"a b.y4m", "a b.orv", "/d9", "/#7"}},
        {"zemb \"c.avi\" \"c.zmb\" /l104", "/bin/fw/zemb", {"c.avi", "c.zmb", "/l104", "/#7"}},
        {"OrvoConv \"b.orv\" \"b.avi\"", "/bin/fw/orvoconv", {"b.orv", "b.avi", "/#7"}},
        {"OrvoMix \"m.orv\" \"s.wav\" \"o.orv\"", "/bin/fw/orvomix", {"m.orv", "s.wav", "o.orv", "/#7"}},
        {"ZembMix ", "/bin/fw/zembmix", {"/#7"}},
        {"Kvt2Exe \"p.exe\" \"m.orv\"", "/bin/fw/kvt2exe", {"p.exe", "m.orv", "/#7"}},
    };
    for (const Case& c : cases) {
        QString error;
        const auto command = job_command(c.line, "/bin/fw/", 7, error);
        QVERIFY2(command, c.line);
        QCOMPARE(command->program, QString(c.program));
        QCOMPARE(command->arguments, c.args);
    }
    QString error;
    // Unknown words and words containing a path are refused, and the error names the word.
    QVERIFY(!job_command("rm \"-rf\" \"/\"", "/bin/fw/", 7, error));
    QCOMPARE(error, QString("Unknown program in job line: rm"));
    QVERIFY(!job_command("../orvo \"a\"", "/bin/fw/", 7, error));
}

void FrontendCore::parses_scheduler_link_requests() {
    QCOMPARE(query_line(), QByteArray("query\n"));
    // copy_line escapes tabs and backslashes in the text, so a record stays on one line.
    QCOMPARE(copy_line(1, "cd /a\tb\\c"), QByteArray("copy\t1\tcd /a\\tb\\\\c\n"));
    // A newline inside the text also survives the trip through copy_line and parse_link_request.
    const auto copy = parse_link_request(copy_line(1, "Orvo \"x\ny\" \"z\""));
    QVERIFY(copy && copy->kind == LinkRequest::Kind::copy);
    QCOMPARE(copy->tag, 1u);
    QCOMPARE(copy->text, QString("Orvo \"x\ny\" \"z\""));
    QVERIFY(parse_link_request("query\n")->kind == LinkRequest::Kind::query);
    // Refused inputs: an empty one, an unknown keyword, a missing text, a tag that is not a
    // number, and an extra field.
    for (const char* bad : {"", "hello\n", "copy\t1\n", "copy\tone\ttext\n", "copy\t1\ta\tb\n"})
        QVERIFY2(!parse_link_request(bad), bad);
}

// Records, link requests, job lists and program trailers come from other
// processes and files: random bytes must never crash or hang their readers.
void FrontendCore::survives_arbitrary_input() {
    // A fixed seed makes every run see the same inputs.
    QRandomGenerator random(20261213);
    const QByteArray alphabet =
        QByteArray("\t\n\r\\x0123456789\"/|* abcORVZMBFWMOVIE1progressaskcopy") + '\0';
    QTemporaryDir dir;
    StatusTracker tracker;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int size = random.bounded(64);
        // About one byte in four is any value. The rest come from an alphabet of separators,
        // escapes, digits and keywords the readers look for.
        for (int i = 0; i < size; ++i)
            bytes += random.bounded(4) == 0 ? static_cast<char>(random.bounded(256))
                                            : alphabet[random.bounded(static_cast<int>(alphabet.size()))];
        if (const auto r = parse_record(bytes)) tracker.apply(*r);
        (void)parse_link_request(bytes);
        (void)parse_job_list(QString::fromUtf8(bytes));
        (void)option_arguments(QString::fromUtf8(bytes));
        (void)selection_names(QString::fromUtf8(bytes));
        // Every twentieth round also goes through the program trailer reader, with the magic
        // appended half the time.
        if (round % 20 == 0) {
            const QString path = dir.filePath(QString("r%1.exe").arg(round));
            kvttest::write_file(path, bytes + (random.bounded(2) ? QByteArray("FWMOVIE1") : QByteArray()));
            (void)identify_file(path, true);
        }
    }
    // Whatever records arrived, the percentage stays between -1 and 100.
    QVERIFY(tracker.percent() >= -1 && tracker.percent() <= 100);
}

QTEST_GUILESS_MAIN(FrontendCore)
#include "qtest_frontend_core.moc"
