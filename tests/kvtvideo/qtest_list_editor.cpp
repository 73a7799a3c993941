// The list-file editor: opening a selection or a list, the sequence rule,
// the entry switches, the editing buttons, saving, and a saved list read back
// by a frame source.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "kvt_input.h"
#include "kvtvideo/core/list_document.h"
#include "kvtvideo/core/messages.h"
#include "kvtvideo/gui/dialogs/list_editor.h"
#include "support/scripted_prompter.h"

using namespace kvt;
using kvttest::ScriptedPrompter;

namespace {

// A Y4M clip whose frame k is flat gray at `base + 10 k`.
QByteArray flat_clip(int frames, int base) {
    // Builds an 8 x 8 4:2:0 clip in memory. Each frame is a FRAME line followed by 64 luma bytes
    // and 32 chroma bytes, so flat_clip(5, 20) gives frames at the levels 20, 30, 40, 50 and 60.
    QByteArray s = "YUV4MPEG2 W8 H8 F25:1 Ip A1:1 C420jpeg\n";
    for (int k = 0; k < frames; ++k) {
        s += "FRAME\n";
        // The whole 8 x 8 luma plane is set to one level, so a single sample of a delivered frame
        // identifies that frame.
        s += QByteArray(64, static_cast<char>(base + 10 * k));
        // Both 4 x 4 chroma planes, 16 bytes each, are held at 128 in every frame, so frames
        // differ only in luma.
        s += QByteArray(32, static_cast<char>(128));
    }
    return s;
}

// Deleter that lets unique_ptr call GFileClose, so levels() closes the source on each of its
// return paths.
struct SourceClose {
    void operator()(FrameSource* fs) const { GFileClose(fs); }
};

// Message callback for GFileOpen that discards every text and returns 0.
uint8_t ignore_message(const char*, uint32_t) { return 0; }

// The gray level of every frame the source delivers.
QList<int> levels(const QString& name) {
    // Opens the named file, clip or list alike, as a frame source, and sends its messages to
    // ignore_message.
    std::unique_ptr<FrameSource, SourceClose> fs(GFileOpen(name.toLocal8Bit().constData(), 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                                                           nullptr, ignore_message));
    // An open failure gives the one-element list {-1}, so it cannot compare equal to an expected
    // run of levels.
    if (!fs) return {-1};
    QList<int> out;
    for (uint32_t k = 0; k < fs->output_frame_count; ++k) {
        // A read that does not return 1 appends -2 and stops, so the mismatch shows at the
        // position of the failing frame.
        if (GFileGet(fs.get(), 0, 0, 0, 100, 1.0f, 0) != 1) return out << -2;
        // One byte of the delivered frame is taken as its level; the test clips are flat, so one
        // byte is enough.
        out << fs->output[1];
    }
    return out;
}

// Collects the row texts in widget order, switches included (for example "a.avi /S10"), which is
// what the user sees.
QStringList shown(const ListEditor& e) {
    QStringList out;
    for (int i = 0; i < e.entries()->count(); ++i) out << e.entries()->item(i)->text();
    return out;
}

// An unreadable file gives an empty array, which differs from any expected non-empty content.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates each name as a one-byte file in a fresh temporary folder and makes that folder current,
// so bare names handed to the editor resolve there.
struct Folder {
    QTemporaryDir dir;
    Folder(const QStringList& names) {
        for (const QString& n : names) kvttest::write_file(dir.filePath(n), "x");
        QDir::setCurrent(dir.path());
    }
    // Ends with a slash, so tests build full names by concatenation, for example path() + "a.avi".
    QString path() const { return dir.path() + "/"; }
};

}  // namespace

class ListEditorTest : public QObject {
    Q_OBJECT
private slots:
    void new_lists_sort_three_or_more_names();
    void sequence_rule_asks_once_per_run();
    void start_end_and_loop_rewrite_the_entry();
    void editing_buttons();
    void saving_writes_full_names_and_crlf();
    void existing_list_opens_with_folder_dropped();
    void closing_asks_to_save_a_changed_list();
    void saved_list_plays_the_frames_its_entries_say();
    void screenshot();
};

void ListEditorTest::new_lists_sort_three_or_more_names() {
    struct Case {
        QStringList selection;
        QStringList entries;
    };
    // Three or more names are sorted; two names keep the order they were given in; an empty
    // selection gives an empty list.
    const Case cases[] = {
        {{"b.avi", "a.avi", "c.avi"}, {"a.avi", "b.avi", "c.avi"}},
        {{"b.avi", "A.avi", "c.avi"}, {"A.avi", "b.avi", "c.avi"}},
        {{"b.avi", "a.avi"}, {"b.avi", "a.avi"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Folder f(c.selection);
        ScriptedPrompter prompter;
        ListEditor e(c.selection, f.dir.path(), prompter);
        QCOMPARE(shown(e), c.entries);
        QCOMPARE(e.windowTitle(), QString("List file editor - Untitled.lst"));
        // A list built from a selection counts as modified, so closing it asks to save before
        // anything has been edited.
        QVERIFY(e.document().modified());
        // The first row is selected when there is at least one entry, and -1 means nothing is
        // selected.
        QCOMPARE(e.entries()->currentRow(), c.entries.isEmpty() ? -1 : 0);
        QVERIFY(prompter.shown.isEmpty());
    }
}

void ListEditorTest::sequence_rule_asks_once_per_run() {
    QStringList files;
    // Zero-padded to three digits: 1 becomes img001.tga and 10 becomes img010.tga.
    for (int n = 1; n <= 10; ++n) files << QString("img%1.tga").arg(n, 3, 10, QChar('0'));
    struct Case {
        Answer answer;
        QStringList selection;
        QStringList entries;
    };
    const Case cases[] = {
        {Answer::yes, {"img001.tga"}, {"img???.tga*1-10"}},
        {Answer::yes, files, {"img???.tga*1-10"}},
        {Answer::no, {"img003.tga", "img004.tga"}, {"img003.tga", "img004.tga"}},
        {Answer::yes, {"img004.tga", "img002.tga", "zz.tga"}, {"img???.tga*1-10", "zz.tga"}},
    };
    for (const Case& c : cases) {
        // Every case gets the full run plus zz.tga on disk, so probing the neighbours always finds
        // members 1 to 10.
        Folder f(files + QStringList{"zz.tga"});
        ScriptedPrompter prompter;
        // Only one answer is scripted; any further question would get No from the prompter.
        prompter.answers = {c.answer};
        ListEditor e(c.selection, f.dir.path(), prompter);
        QCOMPARE(shown(e), c.entries);
        QCOMPARE(prompter.shown.size(), 1);  // later names of the run are covered
        QCOMPARE(prompter.shown[0].caption, QString(text::kSequenceCaption));
        // The question names the first name of the sorted selection and the run bounds 1 and 10.
        QCOMPARE(prompter.shown[0].text,
                 QString(text::kSequenceQuestion).arg(sort_list_names(c.selection)[0]).arg(1).arg(10));
    }
    // Neighbours are probed: a lone numbered name is no sequence.
    Folder lone({"take7.avi"});
    ScriptedPrompter prompter;
    // take7.avi has no numbered neighbours on disk, so no question is asked and the name is kept
    // as given.
    ListEditor e({"take7.avi"}, lone.dir.path(), prompter);
    QCOMPARE(shown(e), QStringList{"take7.avi"});
    QVERIFY(prompter.shown.isEmpty());
}

void ListEditorTest::start_end_and_loop_rewrite_the_entry() {
    Folder f({"a.avi", "b.avi"});
    ScriptedPrompter prompter;
    ListEditor e({"a.avi", "b.avi"}, f.dir.path(), prompter);
    // Typing in the box rewrites the selected entry immediately, with no confirming step.
    e.start_box()->setText("10");
    QCOMPARE(shown(e)[0], QString("a.avi /S10"));
    // Surrounding spaces are trimmed, and the minus sign is kept in the /E switch.
    e.end_box()->setText(" -500 ");
    e.loop_box()->setText("3");
    QCOMPARE(shown(e)[0], QString("a.avi /S10 /E-500 /L3"));
    // Clearing the box removes the /S switch altogether, rather than leaving an empty one.
    e.start_box()->clear();
    QCOMPARE(shown(e)[0], QString("a.avi /E-500 /L3"));
    // 40 nines are stored as 31, so the loop value is capped at 31 characters.
    e.loop_box()->setText(QString(40, '9'));
    QCOMPARE(e.document().entries()[0].loop, QString(31, '9'));
    // Selecting another entry shows its own switches and changes nothing.
    e.entries()->setCurrentRow(1);
    QCOMPARE(e.start_box()->text(), QString());
    QCOMPARE(shown(e)[1], QString("b.avi"));
    e.entries()->setCurrentRow(0);
    QCOMPARE(e.end_box()->text(), QString("-500"));
}

void ListEditorTest::editing_buttons() {
    Folder f({"a.avi", "b.avi", "c.avi"});
    ScriptedPrompter prompter;
    ListEditor e({"a.avi", "b.avi", "c.avi"}, f.dir.path(), prompter);
    struct Step {
        const char* button;
        int select;
        QStringList entries;
        int selected;
    };
    // Move up on the first row and Move down on the last row change neither the order nor the
    // selection. Duplicate inserts the copy after the selected row and keeps the original
    // selected. Removing the last row selects the new last row.
    const Step steps[] = {
        {"Move &up", 0, {"a.avi", "b.avi", "c.avi"}, 0},    // the first stays
        {"Move &down", 2, {"a.avi", "b.avi", "c.avi"}, 2},  // the last stays
        {"Move &down", 0, {"b.avi", "a.avi", "c.avi"}, 1},
        {"Move &up", 2, {"b.avi", "c.avi", "a.avi"}, 1},
        {"Du&plicate", 1, {"b.avi", "c.avi", "c.avi", "a.avi"}, 1},
        {"&Remove", 3, {"b.avi", "c.avi", "c.avi"}, 2},  // the last removed: the new last
        {"&Remove", 0, {"c.avi", "c.avi"}, 0},
    };
    for (const Step& s : steps) {
        e.entries()->setCurrentRow(s.select);
        // Buttons are found by their label, ampersand mnemonic included.
        e.button(s.button)->click();
        QCOMPARE(shown(e), s.entries);
        QCOMPARE(e.entries()->currentRow(), s.selected);
    }
    // Stands in for the file dialog and returns one name inside the editor's folder and one name
    // outside it.
    e.ask_add_names = [&] { return QStringList{f.path() + "b.avi", "/elsewhere/x.avi"}; };
    // Identity hook, so every chosen name reaches the list unchanged.
    e.offer = [](const QString& n) { return n; };
    e.button("&Add...")->click();
    // The added names go to the end. The name inside the start folder is shown bare, and the other
    // keeps its full path.
    QCOMPARE(shown(e), (QStringList{"c.avi", "c.avi", "b.avi", "/elsewhere/x.avi"}));
}

void ListEditorTest::saving_writes_full_names_and_crlf() {
    Folder f({"a.avi", "b.avi"});
    QTemporaryDir other;
    ScriptedPrompter prompter;
    ListEditor e({"a.avi", "b.avi"}, f.dir.path(), prompter);
    e.start_box()->setText("2");
    QString suggested;
    // Records the name the editor suggests and answers with a path in another folder.
    e.ask_save_name = [&](const QString& s) {
        suggested = s;
        return other.filePath("saved.lst");
    };
    QVERIFY(e.save_as());
    // The suggestion is lower-case untitled.lst in the start folder, while the title shows
    // Untitled.lst.
    QCOMPARE(suggested, f.path() + "untitled.lst");
    // Bare names keep the folder the editor started in, wherever the list goes.
    QCOMPARE(file_bytes(other.filePath("saved.lst")),
             QString("\"%1a.avi\" /S2\r\n\"%1b.avi\"\r\n").arg(f.path()).toLocal8Bit());
    // After saving, the title shows the full path of the saved file.
    QCOMPARE(e.windowTitle(), "List file editor - " + other.filePath("saved.lst"));
    // A successful save clears the modified state.
    QVERIFY(!e.document().modified());
    // A list that can't be created is not saved, and nothing is said.
    e.ask_save_name = [](const QString&) { return QString("/nonexistent-folder/x.lst"); };
    QVERIFY(!e.save_as());
    QVERIFY(prompter.shown.isEmpty());
}

void ListEditorTest::existing_list_opens_with_folder_dropped() {
    Folder f({"a.avi"});
    // The input holds a quoted full name with /S5, an unquoted name in a subfolder, a name
    // elsewhere that ends with a bare LF, and a blank CRLF line.
    kvttest::write_file(
        f.path() + "in.LST",
        QString("\"%1a.avi\" /S5\r\n%1sub/b.avi\r\n/else/c.avi /L2\n\r\n").arg(f.path()).toLocal8Bit());
    ScriptedPrompter prompter;
    // The first selected name ends in .LST, upper case included, so it opens as a list and the
    // other selected names are ignored.
    ListEditor e({"in.LST", "ignored.avi"}, f.dir.path(), prompter);
    // Only the name inside the start folder loses its folder; the blank line gives no entry.
    QCOMPARE(shown(e), (QStringList{"a.avi /S5", f.path() + "sub/b.avi", "/else/c.avi /L2"}));
    QCOMPARE(e.windowTitle(), "List file editor - " + f.path() + "in.LST");
    QVERIFY(!e.document().modified());
    // The first entry is selected, so its /S5 appears in the start box.
    QCOMPARE(e.start_box()->text(), QString("5"));
    // A list that can't be read is a new, empty, untitled list.
    ListEditor missing({"gone.lst"}, f.dir.path(), prompter);
    // A list that cannot be read opens as a new, empty, untitled list.
    QCOMPARE(shown(missing), QStringList{});
    QCOMPARE(missing.windowTitle(), QString("List file editor - Untitled.lst"));
}

void ListEditorTest::closing_asks_to_save_a_changed_list() {
    Folder f({"a.avi"});
    struct Case {
        QList<Answer> answers;
        bool name_given;
        bool stays_open;
        bool saved;
    };
    // Cancel keeps the editor open and unsaved. No closes it without saving. Yes saves and closes,
    // unless the name dialog returns nothing, in which case the editor stays open.
    const Case cases[] = {
        {{Answer::cancel}, true, true, false},
        {{Answer::no}, true, false, false},
        {{Answer::yes}, true, false, true},
        {{Answer::yes}, false, true, false},  // the name dialog cancelled
    };
    for (const Case& c : cases) {
        QTemporaryDir out;
        ScriptedPrompter prompter;
        prompter.answers = c.answers;
        ListEditor e({"a.avi"}, f.dir.path(), prompter);
        // An empty string stands for a cancelled name dialog.
        e.ask_save_name = [&](const QString&) { return c.name_given ? out.filePath("l.lst") : QString(); };
        // The editor must be shown so that isVisible() can tell whether Close really closed it.
        e.show();
        e.button("&Close")->click();
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown[0].caption, QString("Save?"));
        QCOMPARE(prompter.shown[0].text,
                 QString("You have changed this list file, would you like to save it?"));
        QCOMPARE(e.isVisible(), c.stays_open);
        QCOMPARE(QFile::exists(out.filePath("l.lst")), c.saved);
    }
    // An unchanged list closes without a question.
    kvttest::write_file(f.path() + "x.lst", "a.avi\r\n");
    ScriptedPrompter quiet;
    // Opening a list from disk leaves it unmodified, so Close asks nothing.
    ListEditor e({"x.lst"}, f.dir.path(), quiet);
    e.show();
    e.button("&Close")->click();
    QVERIFY(!e.isVisible());
    QVERIFY(quiet.shown.isEmpty());
}

void ListEditorTest::saved_list_plays_the_frames_its_entries_say() {
    Folder f({});
    kvttest::write_file(f.path() + "clip.y4m", flat_clip(5, 20));  // 20 30 40 50 60
    kvttest::write_file(f.path() + "shot001.y4m", flat_clip(1, 100));
    kvttest::write_file(f.path() + "shot002.y4m", flat_clip(1, 110));
    kvttest::write_file(f.path() + "shot003.y4m", flat_clip(1, 120));
    kvttest::write_file(f.path() + "still.y4m", flat_clip(1, 200));
    ScriptedPrompter prompter;
    prompter.answers = {Answer::yes};
    ListEditor e({"still.y4m", "shot002.y4m", "clip.y4m"}, f.dir.path(), prompter);
    QCOMPARE(shown(e), (QStringList{"clip.y4m", "shot???.y4m*1-3", "still.y4m"}));
    // Row 0, the clip, is selected at start, so these switches go to it.
    e.start_box()->setText("2");
    e.end_box()->setText("4");
    e.entries()->setCurrentRow(1);
    e.start_box()->setText("2");
    e.entries()->setCurrentRow(2);
    e.loop_box()->setText("2");
    // Still, with /L2, moves above the sequence and stays selected.
    e.button("Move &up")->click();
    QCOMPARE(shown(e), (QStringList{"clip.y4m /S2 /E4", "still.y4m /L2", "shot???.y4m*1-3 /S2"}));
    QTemporaryDir out;
    e.ask_save_name = [&](const QString&) { return out.filePath("play.lst"); };
    QVERIFY(e.save_as());
    // Each member read on its own tells what the list must deliver.
    const QList<int> clip = levels(f.path() + "clip.y4m");
    const QList<int> still = levels(f.path() + "still.y4m");
    const QList<int> expected =
        clip.mid(1, 3) + still + still + levels(f.path() + "shot002.y4m") + levels(f.path() + "shot003.y4m");
    QCOMPARE(expected.size(), 7);
    // The saved list, read as one frame source, must deliver exactly those seven levels in that
    // order.
    QCOMPARE(levels(out.filePath("play.lst")), expected);
}

// With FW_SCREENSHOT_DIR set (run under Xvfb for the README), the editor is
// saved as a picture.
void ListEditorTest::screenshot() {
    // Without the variable the test is skipped, so ordinary runs write no file.
    const QString dir = QString::fromLocal8Bit(qgetenv("FW_SCREENSHOT_DIR"));
    if (dir.isEmpty()) QSKIP("FW_SCREENSHOT_DIR not set");
    QStringList names{"title.png", "credits.y4m"};
    // Writes shot001.png to shot024.png, so the selected shot001.png has a 24-member run to fold
    // into.
    for (int n = 1; n <= 24; ++n) names << QString("shot%1.png").arg(n, 3, 10, QChar('0'));
    Folder f(names);
    ScriptedPrompter prompter;
    prompter.answers = {Answer::yes};
    ListEditor e({"title.png", "shot001.png", "credits.y4m"}, f.dir.path(), prompter);
    e.start_box()->setText("1");
    e.loop_box()->setText("48");
    e.entries()->setCurrentRow(1);
    e.start_box()->setText("5");
    e.show();
    // Waits until the window is exposed, so that grab() captures the drawn dialog.
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QVERIFY(e.grab().save(dir + "/dialog-list-editor.png"));
}

// QTEST_MAIN creates the application object that the widgets need and runs the slots.
QTEST_MAIN(ListEditorTest)
#include "qtest_list_editor.moc"
