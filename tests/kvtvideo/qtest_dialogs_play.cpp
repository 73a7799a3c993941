// The player and mixer dialogs: for a set of control states, the option
// string written, the states read back from it (in the core and through the
// dialogs' controls), and the messages of the mixer's checks.
// GCC 12 warns wrongly about short literals assigned to std::string inside
// inlined lambdas (its bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "kvtvideo/core/options/mixer_open.h"
#include "kvtvideo/core/options/mixer_options.h"
#include "kvtvideo/core/options/mixer_texts.h"
#include "kvtvideo/core/options/player_options.h"
#include "kvtvideo/core/options/player_quick.h"
#include "kvtvideo/gui/dialogs/mixer_dialog.h"
#include "kvtvideo/gui/dialogs/player_orvo.h"
#include "kvtvideo/gui/dialogs/player_zembra.h"
#include "support/scripted_prompter.h"

using namespace kvt;
using namespace kvt::options;
using kvttest::ScriptedPrompter;

namespace {

// One row of a string table: a lambda that sets up a default-constructed State, and the exact
// option string the writer must produce for it, including the leading space in front of each
// switch.
template <typename State>
struct Case {
    const char* what;
    // Each string test applies this to a fresh default State, so a row names only the fields it
    // changes and every other field keeps its default.
    std::function<void(State&)> set;
    const char* written;
    bool round_trip = true;  // false where the string can't say the state
};

// Rows for the Orvo player. /i is the style index plus 100 when on top, so style 2 on top gives
// 102. /a puts the plane choice in the hundreds and thousands and the scaling in the units: planes
// 3 with scaling 4 gives 1104, planes 1 alone gives 100, and planes 2 with scaling 2 gives 1002.
// /d is the depth times 100 plus the full-screen mode, so depth 2 with mode 8 gives 208.
const Case<OrvoPlayerState> kOrvoPlayer[] = {
    {"nothing chosen", [](OrvoPlayerState&) {}, ""},
    {"loop checked with an empty box",
     [](OrvoPlayerState& s) {
         s.loop = {true, ""};
     },
     " /l"},
    {"loop count and frame rate",
     [](OrvoPlayerState& s) {
         s.loop = {true, "3"};
         s.rate = {true, "29.97"};
     },
     " /l3 /f29.97"},
    {"fast playback",
     [](OrvoPlayerState& s) {
         s.rate = {true, ""};
     },
     " /f"},
    {"every check box",
     [](OrvoPlayerState& s) {
         s.summary = s.statistics = s.no_skip = s.no_pause = true;
         s.preload = s.no_threaded_io = s.no_fill = s.clear_black = s.hide_cursor = s.wave_out = true;
     },
     " /s /q /n /j /p /k /g /r /c /z"},
    {"no title bar, on top",
     [](OrvoPlayerState& s) {
         s.style = 2;
         s.on_top = true;
     },
     " /i102"},
    {"thick border", [](OrvoPlayerState& s) { s.style = 1; }, " /i1"},
    {"screen place, scaling and planes",
     [](OrvoPlayerState& s) {
         s.left = "-10";
         s.top = "20";
         s.width = "640";
         s.height = "480";
         s.scaling = 4;
         s.planes = 3;
     },
     " /x-10 /y20 /w640 /a1104 /h480"},
    {"grayscale only", [](OrvoPlayerState& s) { s.planes = 1; }, " /a100"},
    {"alpha for Y, interlaced",
     [](OrvoPlayerState& s) {
         s.planes = 2;
         s.scaling = 2;
     },
     " /a1002"},
    {"read ahead, speed, track and keys",
     [](OrvoPlayerState& s) {
         s.read_ahead = "65536";
         s.read_speed = "300000";
         s.track = "2";
         // The two key flags are joined with a bitwise or and written as a single /u number.
         s.disabled_keys = kDisablePause | kDisableCancel;
     },
     " /e65536 /m300000 /t2 /u5"},
    {"640x480 at 32 bits",
     [](OrvoPlayerState& s) {
         s.fullscreen = 8;
         // The depth reaches the string only together with a full-screen mode. A later row sets a
         // depth alone, writes nothing and so skips the read-back.
         s.depth = 2;
     },
     " /d208"},
    {"a depth without full screen", [](OrvoPlayerState& s) { s.depth = 2; }, "", false},
    {"blitting style", [](OrvoPlayerState& s) { s.blit = 10; }, " /b10"},
};

// Rows for the Zembra player. /i writes the style plus one, so style 2 gives 3 and style 3 gives
// 4. The on-top and hidden-cursor boxes together add 1100. /v counts the zoom in steps of 128
// above the blit: blit 3 with zoom 2 gives 3 + 256 = 259.
const Case<ZembraPlayerState> kZembraPlayer[] = {
    {"nothing chosen", [](ZembraPlayerState&) {}, ""},
    {"loop and fast",
     [](ZembraPlayerState& s) {
         s.loop = {true, ""};
         s.rate = {true, ""};
     },
     " /l /f"},
    {"every check box",
     [](ZembraPlayerState& s) {
         s.summary = s.frame_numbers = s.no_skip = s.no_pause = true;
         s.direct_sound = s.sound_only = s.preload = s.fill_read_ahead = true;
     },
     " /s /q /n /j /z /o /p /g"},
    {"thin border, on top, no cursor",
     [](ZembraPlayerState& s) {
         s.style = 1;
         s.on_top = s.hide_cursor = true;
     },
     " /i1102"},
    {"thick border", [](ZembraPlayerState& s) { s.style = 2; }, " /i3"},
    {"no title bar or border", [](ZembraPlayerState& s) { s.style = 3; }, " /i4"},
    {"texts",
     [](ZembraPlayerState& s) {
         s.left = "1";
         s.top = "2";
         s.width = "3";
         s.height = "4";
         s.read_ahead = "5";
         s.read_speed = "6";
         s.tracks = "7";
         s.disabled_keys = kDisableSkip;
     },
     " /x1 /y2 /w3 /h4 /e5 /m6 /t7 /u2"},
    {"lists",
     [](ZembraPlayerState& s) {
         s.resolution = 2;
         s.palette = 1;
         s.height_scale = 3;
     },
     " /d2 /r1 /a3"},
    {"standard DIBs, smoothed",
     [](ZembraPlayerState& s) {
         s.blit = 3;
         s.zoom = 2;
     },
     " /v259"},
    {"no blit acceleration",
     [](ZembraPlayerState& s) {
         s.blit = 3;
         // With no acceleration, /v becomes the blit plus 384 (3 + 384 = 387) whatever the zoom.
         // The next row also sets zoom 1, writes the same string and so cannot read its zoom back.
         s.no_acceleration = true;
     },
     " /v387"},
    {"no acceleration forgets the zoom",
     [](ZembraPlayerState& s) {
         s.blit = 3;
         s.zoom = 1;
         s.no_acceleration = true;
     },
     " /v387", false},
};

// Rows for the Orvo mixer. Each output format button writes a bits and channels pair: 1 is 8/1, 2
// is 8/2, 3 is 16/1 and 4 is 16/2. An empty level writes no /l at all, but reading gives level 4,
// so that row is marked as not round-tripping.
const Case<MixerState> kOrvoMixer[] = {
    {"level only", [](MixerState& s) { s.level = "4"; }, " /l4"},
    {"overwrite, loop, lossless",
     [](MixerState& s) {
         s.overwrite = s.loop = true;
         s.level = "0";
     },
     " /o /p /l0"},
    {"output side",
     [](MixerState& s) {
         s.level = "4";
         s.track = "2";
         s.frame_rate = "29.97";
         s.start_frame = "-500";
         s.out_rate = "22050";
         s.out_format = 4;
     },
     " /l4 /t2 /f29.97 /n-500 /r22050 /b16 /c2"},
    {"8-bit mono",
     [](MixerState& s) {
         s.level = "4";
         s.out_format = 1;
     },
     " /l4 /b8 /c1"},
    {"8-bit stereo",
     [](MixerState& s) {
         s.level = "4";
         s.out_format = 2;
     },
     " /l4 /b8 /c2"},
    {"16-bit mono",
     [](MixerState& s) {
         s.level = "4";
         s.out_format = 3;
     },
     " /l4 /b16 /c1"},
    {"input side",
     [](MixerState& s) {
         s.level = "99";
         s.in_rate = "8000";
         s.start_ms = "10";
         s.end_ms = "20";
         s.in_track = "1";
         s.skip = "44";
         s.treat_as = 5;
     },
     " /l99 /d8000 /s10 /e20 /i1 /k44 /y5"},
    {"treat as 16-bit stereo",
     [](MixerState& s) {
         s.level = "4";
         s.treat_as = 4;
     },
     " /l4 /y4"},
    {"an empty level is not written", [](MixerState&) {}, "", false},
};

// Rows for the Zembra mixer. The Orvo audio box adds 100 to the level, so 4 gives 104 and 50 gives
// 150. An empty level is written as /l4, which reads back as level 4 rather than empty, so that
// row has no round trip.
const Case<MixerState> kZembraMixer[] = {
    {"empty level", [](MixerState&) {}, " /l4", false},
    {"defaults",
     [](MixerState& s) {
         s.level = "4";
         s.orvo_audio = true;
     },
     " /l104"},
    {"level 50 with Orvo audio",
     [](MixerState& s) {
         s.level = "50";
         s.orvo_audio = true;
         s.overwrite = true;
         s.track = "3";
     },
     " /o /l150 /t3"},
    {"level 0", [](MixerState& s) { s.level = "0"; }, " /l0"},
};

// The round trip through the dialog: decoded into the controls and written
// from them again.
template <typename Dialog>
QString through_dialog(const QString& written) {
    // The dialog reports its messages through this prompter, whose recorded list the other tests
    // read back.
    ScriptedPrompter prompter;
    // The constructor decodes the written string into the controls, and options() encodes the
    // controls again. Each control must therefore keep its part of the string.
    Dialog d("a.orv", written, prompter);
    return d.options();
}

// The same round trip for the mixer dialog. The flag picks the Zembra variant, and the three names
// are fixed because only the option string is compared.
QString through_mixer(bool zembra, const QString& written) {
    ScriptedPrompter prompter;
    MixerDialog d(zembra, "a.orv", "s.wav", "a2.orv", written, prompter);
    return d.options();
}

}  // namespace

// A Qt test object: the QTEST_MAIN runner at the end of the file runs each private slot as one
// test function.
class DialogsPlay : public QObject {
    Q_OBJECT
private slots:
    void orvo_player_strings();
    void zembra_player_strings();
    void orvo_mixer_strings();
    void zembra_mixer_strings();
    void reading_odd_strings();
    void player_title_drops_offsets();
    void depth_list_follows_the_mode();
    void defaults_and_quick_play();
    void mixer_format_buttons_act_as_one_group();
    void mixer_inputs_and_their_messages();
    void mixer_stays_open_without_names();
    void screenshots();
};

// Each row is checked three ways. The core writer must give the exact string, and the core reader
// must rebuild an equal state. The dialog must give the string back without its leading space,
// which is why the comparison trims it.
void DialogsPlay::orvo_player_strings() {
    for (const auto& c : kOrvoPlayer) {
        OrvoPlayerState s;
        c.set(s);
        QCOMPARE(QString::fromStdString(write_orvo_player(s)), QString(c.written));
        // Rows whose string loses part of the state are checked only on the writing side.
        if (c.round_trip) {
            QVERIFY2(read_orvo_player(c.written) == s, c.what);
            QCOMPARE(through_dialog<OrvoPlayerDialog>(c.written), QString(c.written).trimmed());
        }
    }
}

// The same three checks as the Orvo player, using the Zembra writer, reader and dialog.
void DialogsPlay::zembra_player_strings() {
    for (const auto& c : kZembraPlayer) {
        ZembraPlayerState s;
        c.set(s);
        QCOMPARE(QString::fromStdString(write_zembra_player(s)), QString(c.written));
        if (c.round_trip) {
            QVERIFY2(read_zembra_player(c.written) == s, c.what);
            QCOMPARE(through_dialog<ZembraPlayerDialog>(c.written), QString(c.written).trimmed());
        }
    }
}

// The same checks for the Orvo mixer; through_mixer gets false to build the Orvo variant.
void DialogsPlay::orvo_mixer_strings() {
    for (const auto& c : kOrvoMixer) {
        MixerState s;
        c.set(s);
        QCOMPARE(QString::fromStdString(write_orvo_mixer(s)), QString(c.written));
        if (c.round_trip) {
            QVERIFY2(read_orvo_mixer(c.written) == s, c.what);
            QCOMPARE(through_mixer(false, c.written), QString(c.written).trimmed());
        }
    }
}

// The same checks for the Zembra mixer; through_mixer gets true.
void DialogsPlay::zembra_mixer_strings() {
    for (const auto& c : kZembraMixer) {
        MixerState s;
        c.set(s);
        QCOMPARE(QString::fromStdString(write_zembra_mixer(s)), QString(c.written));
        if (c.round_trip) {
            QVERIFY2(read_zembra_mixer(c.written) == s, c.what);
            QCOMPARE(through_mixer(true, c.written), QString(c.written).trimmed());
        }
    }
}

void DialogsPlay::reading_odd_strings() {
    // An empty Orvo level reads as the default 4; no Zembra level reads as 0.
    QCOMPARE(read_orvo_mixer("").level, std::string("4"));
    QCOMPARE(read_zembra_mixer("").level, std::string("0"));
    QVERIFY(!read_zembra_mixer("").orvo_audio);
    // 200 and up: one hundred is taken off before the level is cut to two digits.
    const MixerState high = read_zembra_mixer("/l250");
    QVERIFY(high.orvo_audio);
    QCOMPARE(high.level, std::string("50"));
    // The format buttons from bits and channels: 16 bits alone is 16-bit/mono,
    // stereo without bits an 8-bit button.
    QCOMPARE(read_orvo_mixer("/b16").out_format, 3);
    QCOMPARE(read_orvo_mixer("/c2").out_format, 1);
    // A treat-as number outside the button list reads as no button.
    QCOMPARE(read_orvo_mixer("/y9").treat_as, 0);
    // Unknown Orvo styles fall back to the first; flag L alone checks the loop box.
    QCOMPARE(read_orvo_player("/i7").style, 0);
    // On top lives in the hundreds part, so it is still read when the style part, 7, is unknown.
    QVERIFY(read_orvo_player("/i107").on_top);
    QVERIFY((read_orvo_player("/l /s").loop == CheckedText{true, ""}));
    // Zembra styles other than 2, 3 and 4 are the first; V keeps its parts apart.
    QCOMPARE(read_zembra_player("/i1").style, 0);
    const ZembraPlayerState v = read_zembra_player("/v130");
    // /v130 is 2 + 128, which reads as blit 2 and zoom 1 with the no-acceleration flag off.
    QCOMPARE(v.blit, 2);
    QCOMPARE(v.zoom, 1);
    QVERIFY(!v.no_acceleration);
    // Out-of-list numbers select the first entry rather than nothing.
    QCOMPARE(read_orvo_player("/d99").fullscreen, 0);
    QCOMPARE(read_orvo_player("/b-3").blit, 0);
    // A text with blanks is quoted so that it reads back whole.
    OrvoPlayerState s;
    s.track = "1 2";
    // The quote follows the switch letter directly, and reading the written form recovers the text
    // with its blank.
    QCOMPARE(write_orvo_player(s), std::string(" /t\"1 2\""));
    QCOMPARE(read_orvo_player(write_orvo_player(s)).track, std::string("1 2"));
}

// The title takes the Orvo or Zembra prefix and drops the |offset from a name inside a program
// file. It also cuts the name to 255 characters before the trailing dots, so 300 x's become 255.
void DialogsPlay::player_title_drops_offsets() {
    QCOMPARE(player_title(false, "\"prog.exe|4096\" \"b.orv\""),
             QString("Orvo Player - \"prog.exe\" \"b.orv\" ..."));
    QCOMPARE(player_title(true, "z.zmb"), QString("Zembra Player - z.zmb ..."));
    const QString title = player_title(false, QString(300, 'x'));
    QCOMPARE(title, QString("Orvo Player - %1 ...").arg(QString(255, 'x')));
}

void DialogsPlay::depth_list_follows_the_mode() {
    ScriptedPrompter prompter;
    OrvoPlayerDialog d("a.orv", "", prompter);
    // The dialog's combo boxes are picked out by their first entries, which finds the full-screen
    // mode list and the depth list.
    auto combos = d.findChildren<QComboBox*>();
    QComboBox* mode = nullptr;
    QComboBox* depth = nullptr;
    for (QComboBox* c : combos) {
        if (c->itemText(0) == "Don't switch to full screen.") mode = c;
        if (c->itemText(0) == "at 16-bits") depth = c;
    }
    QVERIFY(mode && depth);
    // With no full-screen mode the depth list is disabled. Choosing mode 8 enables it, and with
    // depth 2 the dialog writes /d208. Going back to mode 0 disables the list again and the string
    // becomes empty.
    QVERIFY(!depth->isEnabled());
    mode->setCurrentIndex(8);
    QVERIFY(depth->isEnabled());
    depth->setCurrentIndex(2);
    QCOMPARE(d.options(), QString("/d208"));
    mode->setCurrentIndex(0);
    QVERIFY(!depth->isEnabled());
    QCOMPARE(d.options(), QString());
}

void DialogsPlay::defaults_and_quick_play() {
    QTemporaryDir dir;
    // Points the settings file into the temporary directory, so the quick-play value starts empty
    // and the user's own settings are not touched.
    qputenv("FRAMEWRIGHT_CONFIG", dir.filePath("quick.ini").toLocal8Bit());
    ScriptedPrompter prompter;
    ZembraPlayerDialog z("z.zmb", "/l3 /i4 /v259", prompter);
    // Answers are used in order: the first click gets No and the second gets Yes.
    prompter.answers = {Answer::no, Answer::yes};
    // The dialog saves through this hook, which here writes the Zembra quick-play setting.
    z.store_quick = [](const QString& o) { return save_quick_play(true, o); };
    z.button("Set as Q&uick")->click();
    QCOMPARE(quick_play(true), QString());  // No keeps the old setting
    z.button("Set as Q&uick")->click();
    QCOMPARE(quick_play(true), QString("/l3 /i4 /v259"));
    QCOMPARE(prompter.shown[0].caption, QString(mixer_text::kQuickCaption));
    QCOMPARE(prompter.shown[0].text, QString(mixer_text::kQuickQuestion));
    // Defaults clears every control, so the Zembra player writes nothing and its style returns to
    // 0.
    z.button("&Defaults")->click();
    QCOMPARE(z.options(), QString());
    QCOMPARE(z.state().style, 0);

    // A mixer's defaults are not an empty string: the Zembra mixer gives level 4 with Orvo audio,
    // which is /l104.
    MixerDialog m(true, "z.zmb", "s.wav", "z2.zmb", "/o /l7", prompter);
    m.button("&Defaults")->click();
    QCOMPARE(m.options(), QString("/l104"));
    MixerDialog o(false, "a.orv", "s.wav", "b.orv", "/o /l7", prompter);
    o.button("&Defaults")->click();
    QCOMPARE(o.options(), QString("/l4"));  // the empty string shows the default level
}

void DialogsPlay::mixer_format_buttons_act_as_one_group() {
    ScriptedPrompter prompter;
    MixerDialog m(false, "a.orv", "s.wav", "b.orv", "", prompter);
    // Finds a check box by its label, or returns nullptr when no box has that label.
    auto box = [&](const QString& label) {
        for (QCheckBox* c : m.findChildren<QCheckBox*>())
            if (c->text() == label) return c;
        return static_cast<QCheckBox*>(nullptr);
    };
    box("Convert to 8-bit/mono")->click();
    // Choosing a second button in the same group unchecks the first, so only one output format is
    // set at a time.
    box("Convert to 16-bit/stereo")->click();
    QVERIFY(!box("Convert to 8-bit/mono")->isChecked());
    QCOMPARE(m.state().out_format, 4);
    box("Convert to 16-bit/stereo")->click();  // clicking the chosen one clears it
    QCOMPARE(m.state().out_format, 0);
    // The treat-as buttons form their own group. The later click, 5, wins there, and the output
    // format stays 0.
    box("Treat as 8-bit/stereo")->click();
    box("Mix as non-sound")->click();
    QCOMPARE(m.state().treat_as, 5);
    QCOMPARE(m.state().out_format, 0);  // the groups don't touch each other
}

void DialogsPlay::mixer_inputs_and_their_messages() {
    // Decides each kind from the name alone: a .orv or .zmb ending, and prog.exe as an Orvo movie
    // inside a program at offset 4096.
    const auto kinds = [](const QString& n) {
        Identified id;
        if (n.endsWith(".orv")) id.kind = FileKind::orvo;
        if (n.endsWith(".zmb")) id.kind = FileKind::zembra;
        if (n == "prog.exe") {
            id.kind = FileKind::orvo;
            id.in_program = true;
            id.offset = 4096;
        }
        return id;
    };
    struct InputCase {
        QStringList names;
        bool zembra;
        const char* error;
        const char* movie;
        const char* sound;
    };
    // Each row gives the names, the Zembra flag and the expected error, movie and sound. The movie
    // is found by its kind in any position, and a movie inside a program gets its offset after a
    // bar.
    const InputCase cases[] = {
        {{}, false, mixer_text::kNoFile, "", ""},
        {{"a.orv", "b.wav", "c.wav"}, false, mixer_text::kTooManyOrvo, "", ""},
        {{"a.zmb", "b.wav", "c.wav"}, true, mixer_text::kTooManyZembra, "", ""},
        {{"b.wav", "c.wav"}, false, mixer_text::kNoMovieOrvo, "", ""},
        {{"a.orv"}, true, mixer_text::kNoMovieZembra, "", ""},
        {{"a.orv", "b.wav"}, false, "", "a.orv", "b.wav"},
        {{"b.wav", "a.orv"}, false, "", "a.orv", "b.wav"},  // swapped
        {{"z.zmb"}, true, "", "z.zmb", ""},
        {{"prog.exe", "b.wav"}, false, "", "prog.exe|4096", "b.wav"},
    };
    for (const InputCase& c : cases) {
        const MixerInputs in = choose_mixer_inputs(c.names, c.zembra, kinds);
        QCOMPARE(in.error, QString(c.error));
        QCOMPARE(in.movie, QString(c.movie));
        QCOMPARE(in.sound, QString(c.sound));
    }
    struct NameCase {
        const char* sound;
        const char* output;
        bool zembra;
        const char* error;
        const char* checked;
    };
    // A missing sound name or a blank output name is an error for the chosen variant. Otherwise
    // the output is trimmed and gets the variant's extension when it has none, while an existing
    // extension such as .avi is kept.
    const NameCase names[] = {
        {"", "out.orv", false, mixer_text::kNoNamesOrvo, ""},
        {"s.wav", "  ", false, mixer_text::kNoNamesOrvo, ""},
        {"s.wav", "", true, mixer_text::kNoNamesZembra, ""},
        {"s.wav", " out ", false, "", "out.orv"},
        {"-", "out", true, "", "out.zmb"},
        {"s.wav", "out.avi", false, "", "out.avi"},
    };
    for (const NameCase& c : names) {
        const MixerOutput out = check_mixer_names(c.sound, c.output, c.zembra);
        QCOMPARE(out.error, QString(c.error));
        // The checked name is compared only when there is no error.
        if (out.error.isEmpty()) QCOMPARE(out.output, QString(c.checked));
    }
}

void DialogsPlay::mixer_stays_open_without_names() {
    ScriptedPrompter prompter;
    // The dialog starts with an empty sound name, so the first Mix must fail the name check.
    MixerDialog m(false, "a.orv", "", "a2.orv", "", prompter);
    m.show();
    m.button("&Mix")->click();
    // The failed check shows the Orvo missing-names message, leaves the dialog open and keeps the
    // outcome at cancelled.
    QCOMPARE(prompter.texts(), QStringList{mixer_text::kNoNamesOrvo});
    QVERIFY(m.isVisible());
    QCOMPARE(m.outcome(), MixerDialog::Outcome::cancelled);
    m.sound_box()->setText("s.wav");
    m.output_box()->setText("mixed");
    // With both names filled, Batch passes the check, closes the dialog and hands back the output
    // name with .orv added.
    m.button("Ba&tch")->click();
    QVERIFY(!m.isVisible());
    QCOMPARE(m.outcome(), MixerDialog::Outcome::batch);
    QCOMPARE(m.output(), QString("mixed.orv"));
}

// With FW_SCREENSHOT_DIR set (run under Xvfb for the README), each dialog is
// saved as a picture with a few choices made.
void DialogsPlay::screenshots() {
    const QString dir = QString::fromLocal8Bit(qgetenv("FW_SCREENSHOT_DIR"));
    // The test is skipped unless a directory is given, so normal runs write no files.
    if (dir.isEmpty()) QSKIP("FW_SCREENSHOT_DIR not set");
    ScriptedPrompter prompter;
    const auto shot = [&](QWidget& w, const char* name) {
        w.show();
        // Waits until the window is exposed so that grab() captures drawn contents.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.grab().save(dir + "/" + name));
    };
    OrvoPlayerDialog orvo("\"intro.orv\"", "/l /s /i100 /a4 /d208 /u1", prompter);
    shot(orvo, "dialog-orvo-player.png");
    ZembraPlayerDialog zembra("\"intro.zmb\"", "/f15 /n /i1003 /d2 /v259", prompter);
    shot(zembra, "dialog-zembra-player.png");
    MixerDialog orvo_mixer(false, "intro.orv", "voice.wav", "intro2.orv", "/o /l4 /t1 /b16 /c2", prompter);
    shot(orvo_mixer, "dialog-orvo-mixer.png");
    MixerDialog zembra_mixer(true, "intro.zmb", "music.wav", "intro2.zmb", "/l104 /p", prompter);
    shot(zembra_mixer, "dialog-zembra-mixer.png");
}

QTEST_MAIN(DialogsPlay)
#include "qtest_dialogs_play.moc"
