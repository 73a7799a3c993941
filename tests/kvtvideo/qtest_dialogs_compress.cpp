// The compressor and converter option dialogs: for each table row, a set of
// control states, the option string those controls write, and the states
// that string reads back; then the dialogs' enabling rules, messages and
// output names, and the main window driving a tool through a dialog.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "kvtvideo/core/kind_table.h"
#include "kvtvideo/core/options/compile_options.h"
#include "kvtvideo/core/options/compress_jobs.h"
#include "kvtvideo/core/options/convert_options.h"
#include "kvtvideo/core/options/orvo_options.h"
#include "kvtvideo/core/options/zemb_options.h"
#include "kvtvideo/gui/dialogs/compile_options_dialog.h"
#include "kvtvideo/gui/dialogs/compress_option_dialogs.h"
#include "kvtvideo/gui/dialogs/convert_options_dialog.h"
#include "kvtvideo/gui/dialogs/orvo_options_dialog.h"
#include "kvtvideo/gui/dialogs/zemb_options_dialog.h"
#include "kvtvideo/gui/main_window.h"
#include "kvtvideo/gui/tool_launcher.h"
#include "support/scripted_prompter.h"

using namespace kvt;

namespace {

// One table row: a name for failure messages, a function that changes default controls, and the
// exact option string those controls must write and must read back from.
template <class Controls>
struct Case {
    const char* name;
    std::function<void(Controls&)> set;
    const char* written;
};

// The Orvo string starts with the two switches that are always written.
const QList<Case<OrvoControls>>& orvo_cases() {
    // A function-local static, so each _data slot and its test slot index the same list; the data
    // table carries only the row number.
    static const QList<Case<OrvoControls>> cases = {
        {"defaults", [](OrvoControls&) {}, " /d400000 /m3.0 /l4 /p8"},
        {"percent and peak bytes",
         [](OrvoControls& c) {
             // Switching to a percentage also empties the bytes box, because reading "/d50" back
             // leaves the unused box empty and the round trip compares every field.
             c.rate_in_bytes = false;
             c.rate_bytes.clear();
             c.rate_percent = "50";
             // Likewise for the peak: with bytes chosen the multiple text must be empty to equal
             // what is read back.
             c.peak_multiple = false;
             c.peak_multiple_text.clear();
             c.peak_bytes = "900000";
         },
         " /d50 /m900000 /l4 /p8"},
        {"audio off, overwrite",
         [](OrvoControls& c) {
             c.overwrite = true;
             c.audio = false;
             // With audio off the level is cleared too, since the string then carries /l-1 and the
             // reader returns no level.
             c.audio_level.clear();
         },
         " /d400000 /m3.0 /o /l-1 /p8"},
        {"filters in order",
         [](OrvoControls& c) {
             c.audio_level = "99";
             c.preview = "16";
             c.contrast = "20";
             c.black_clamp = "16";
             c.brightness = "110";
             c.gamma = "1.2";
             c.smooth = "30";
             c.denoise = true;
             // Even lines with blending is written last, as /;9, after the other filters in the
             // expected order.
             c.deinterlace = {1, true};
         },
         " /d400000 /m3.0 /l99 /p16 /{20 /}16 /[110 /]1.2 /:30 /~1 /;9"},
        {"frames, keys, scaling, size, sound",
         [](OrvoControls& c) {
             c.force = "29.97";
             c.adjust = "15";
             c.key_changed = "40";
             c.key_every = "60";
             // Four controls here, but the expected string has only /z1200 and /i104 for them, so
             // these settings share those two switches; grayscale with compression 4 gives /i104,
             // where compression 2 alone gives /i2.
             c.scaling_type = 2;
             c.alpha = true;
             c.scaling_compression = 4;
             c.grayscale = true;
             c.crop_left = "8";
             c.crop_top = "4";
             c.crop_width = "320";
             c.crop_height = "240";
             c.scaled_width = "160";
             // A negative fractional height is written exactly as typed.
             c.scaled_height = "-0.5";
             c.start = "10";
             c.end = "99";
             c.sound_rate = "22050";
             // One sound format index becomes two switches: format 3 writes /b16 /c2, format 1
             // writes /b8 /c2.
             c.sound_format = 3;
         },
         " /d400000 /m3.0 /l4 /p8 /f29.97 /a15 /j40 /k60 /z1200 /i104 /x8 /y4 /w320 /h240 /(160 /)-0.5 /s10 "
         "/e99"
         " /r22050 /b16 /c2"},
        {"odd lines, bi-linear, 8-bit stereo",
         [](OrvoControls& c) {
             // Odd lines without blending is /;2; with blending it would be /;10 (see the Zembra
             // table), so blending adds 8 to the line choice.
             c.deinterlace = {2, false};
             c.scaling_type = 1;
             c.scaling_compression = 2;
             c.sound_format = 1;
         },
         " /d400000 /m3.0 /l4 /p8 /;2 /z100 /i2 /b8 /c2"},
    };
    return cases;
}

// Zembra's defaults write /n for the rate and /v for the preview, where Orvo writes /d and /p.
const QList<Case<ZembControls>>& zemb_cases() {
    static const QList<Case<ZembControls>> cases = {
        {"defaults", [](ZembControls&) {}, " /n250000 /m3.0 /l0 /v8"},
        {"lossless, Orvo audio",
         [](ZembControls& c) {
             // Lossless writes /n0 with neither box; Orvo audio at level 4 writes /l104, the level
             // plus 100, matching "/l250" read as level 50 with Orvo audio on.
             c.rate = ZembRate::lossless;
             c.rate_bytes.clear();
             c.orvo_audio = true;
             c.audio_level = "4";
         },
         " /n0 /m3.0 /l104 /v8"},
        {"percent, audio off, interlaced",
         [](ZembControls& c) {
             // Percent 30 writes /n30, overwrite adds /o before the level, and Zembra writes
             // scaling compression 1 as /p1, the letter Orvo uses for the preview.
             c.rate = ZembRate::percent;
             c.rate_bytes.clear();
             c.rate_percent = "30";
             c.audio = false;
             c.audio_level.clear();
             c.overwrite = true;
             c.scaling_compression = 1;
         },
         " /n30 /m3.0 /o /l-1 /v8 /p1"},
        {"everything in order",
         [](ZembControls& c) {
             c.peak_multiple = false;
             c.peak_multiple_text.clear();
             // A peak in bytes replaces /m3.0 with /m600000.
             c.peak_bytes = "600000";
             c.audio_level = "7";
             c.preview = "4";
             c.force = "25";
             c.adjust = "12.5";
             c.key_changed = "30";
             c.key_every = "90";
             c.scaling_compression = 2;
             c.crop_left = "1";
             c.crop_top = "2";
             c.crop_width = "3";
             c.crop_height = "4";
             c.scaled_width = "5";
             c.scaled_height = "6";
             c.contrast = "7";
             c.black_clamp = "8";
             c.brightness = "90";
             c.gamma = "0.8";
             c.smooth = "10";
             c.denoise = true;
             c.deinterlace = {2, true};
             c.start = "2";
             c.end = "20";
             c.sound_rate = "11025";
             c.sound_format = 0;
             c.palette_use = "200";
             c.palette_begin = "10";
             c.palette_rotate = "5";
             c.palette_every = "30";
             c.palette_from_file = true;
             // A palette name with a space is written in double quotes; the converter's "pal.bmp"
             // row shows no quotes without one.
             c.palette_file = "my palette.bmp";
             c.system_colors = 2;
             c.halftoning = 1;
             c.scaling_type = 1;
             // Scaling type and the 8-bit choice share /z: scaling type 1 alone writes /z100 in
             // the converter table, and together with 8-bit choice 2 here it is /z103.
             c.eight_bit = 2;
         },
         " /n250000 /m600000 /l7 /v4 /f25 /a12.5 /j30 /k90 /p2 /x1 /y2 /w3 /h4 /(5 /)6 /{7 /}8 /[90 /]0.8 "
         "/:10"
         " /~1 /;10 /s2 /e20 /r11025 /b8 /c1 /q200 /i10 /$5 /u30 /&\"my palette.bmp\" /d2 /t1 /z103"},
        {"create new palette, bi-cubic", [](ZembControls& c) { c.eight_bit = 1; },
         " /n250000 /m3.0 /l0 /v8 /z2"},
        {"low-quality scaling only", [](ZembControls& c) { c.scaling_type = 2; },
         " /n250000 /m3.0 /l0 /v8 /z200"},
    };
    return cases;
}

// Default controls write an empty string; the switches below appear only for changed controls.
const QList<Case<ConvertControls>>& convert_cases() {
    static const QList<Case<ConvertControls>> cases = {
        {"defaults", [](ConvertControls&) {}, ""},
        {"pictures",
         [](ConvertControls& c) {
             c.overwrite = true;
             c.force = "30";
             c.adjust = "10";
             c.start = "5";
             c.end = "50";
             c.crop_left = "1";
             c.crop_top = "2";
             c.crop_width = "64";
             c.crop_height = "48";
             c.scaled_width = "32";
             c.scaled_height = "24";
             c.contrast = "3";
             c.black_clamp = "4";
             c.brightness = "105";
             c.gamma = "1.1";
             c.smooth = "12";
             c.denoise = true;
             c.deinterlace = {1, false};
         },
         " /o /f30 /a10 /s5 /e50 /x1 /y2 /w64 /h48 /(32 /)24 /{3 /}4 /[105 /]1.1 /:12 /~1 /;1"},
        {"sound only",
         [](ConvertControls& c) {
             // Video off writes /v. In the converter /m carries the skipped input bytes, /l the
             // override format and /n the track, unlike the compressors.
             c.video = false;
             c.input_start_ms = "1000";
             c.input_end_ms = "5000";
             c.input_skip_bytes = "44";
             c.convert_rate = "22050";
             c.convert_format = 2;
             c.override_rate = "8000";
             c.override_format = 3;
             c.track = "2";
         },
         " /v /j1000 /k5000 /m44 /r22050 /b16 /c1 /g8000 /l4 /n2"},
        {"no sound, palette",
         [](ConvertControls& c) {
             // Audio off writes /n-1 on the same switch the track uses, and reading "/n3" gives
             // audio on with track 3.
             c.audio = false;
             c.palette_use = "128";
             c.palette_begin = "0";
             c.palette_rotate = "1";
             c.palette_every = "10";
             c.palette_from_file = true;
             c.palette_file = "pal.bmp";
             c.system_colors = 1;
             c.colors256 = true;
             c.halftoning = 2;
             c.eight_bit = 2;
             c.scaling_type = 2;
         },
         " /n-1 /q128 /i0 /$1 /u10 /&pal.bmp /d1 /t2 /z203"},
        {"256 colours with the existing palette",
         [](ConvertControls& c) {
             c.colors256 = true;
             c.convert_format = 1;
         },
         " /b8 /c2 /z1"},
        {"bi-linear scaling, true colour",
         [](ConvertControls& c) {
             c.scaling_type = 1;
             // Format 0 writes /b8 /c1; format 1 gives /b8 /c2 and format 2 gives /b16 (see the
             // sound-only row and the reading checks).
             c.convert_format = 0;
         },
         " /b8 /c1 /z100"},
    };
    return cases;
}

// One data row per case, named and valued by its index; failures are told apart by the case name
// given to QVERIFY2.
void add_rows(int count) {
    QTest::addColumn<int>("row");
    for (int i = 0; i < count; ++i) QTest::newRow(QByteArray::number(i)) << i;
}

// A single-file output: the proposed name, false for folder output, the notice shown when the name
// is empty, and the extension added to a name typed without one.
OutputBoxSetup single(const QString& output, const char* ext = ".orv") {
    return {output, false, "No output name chosen.", ext};
}

// Runs `act` on the dialog the next event loop turn shows modally.
template <class Dialog>
void when_shown(std::function<void(Dialog&)> act) {
    // A zero timer runs once control reaches an event loop, which is the modal dialog's own loop
    // after the click that opens it. A failing QVERIFY returns only from this lambda, so the
    // failure is recorded and act is skipped.
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        act(*d);
    });
}

void make_recorder(const QString& path) {
    // The recorder script writes each argument on its own line to path.args and is made executable
    // so the launcher can start it in place of the real tool.
    kvttest::write_file(path, QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"%1.args\"\n").arg(path).toUtf8());
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

QStringList recorded(const QString& path) {
    QFile f(path + ".args");
    // The tool runs as a separate process, so this polls up to 20 seconds for a non-empty args
    // file; on timeout an empty list fails the callers' comparisons, and empty arguments are
    // dropped when the lines are split.
    if (!QTest::qWaitFor([&] { return f.exists() && f.size() > 0; }, 20000)) return {};
    (void)f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class DialogsCompress : public QObject {
    Q_OBJECT
private slots:
    void orvo_round_trip_data() { add_rows(static_cast<int>(orvo_cases().size())); }
    void orvo_round_trip();
    void zemb_round_trip_data() { add_rows(static_cast<int>(zemb_cases().size())); }
    void zemb_round_trip();
    void convert_round_trip_data() { add_rows(static_cast<int>(convert_cases().size())); }
    void convert_round_trip();
    void saved_strings_open_as_designed();
    void compressor_enabling_rules();
    void empty_output_keeps_the_dialog_open_data();
    void empty_output_keeps_the_dialog_open();
    void defaults_and_cancel_keep_what_they_should();
    void batch_mode_offers_only_queueing();
    void converter_output_type_rules();
    void hint_files();
    void compiler_commands_and_jobs();
    void compiler_dialog_rules();
    void dialogs_show_and_are_saved_as_pictures();
    void orvo_button_runs_the_compressor_through_its_dialog();
    void convert_button_runs_the_converter_through_its_dialog();
};

// Checks both directions, controls to string and string to controls, then that a dialog opened on
// the string shows those controls.
void DialogsCompress::orvo_round_trip() {
    QFETCH(int, row);
    const auto& cs = orvo_cases()[row];
    OrvoControls c;
    cs.set(c);
    QCOMPARE(orvo_options(c), QString(cs.written));
    QVERIFY2(read_orvo_options(cs.written) == c, cs.name);
    // The dialog shows the same controls and writes the same string.
    kvttest::ScriptedPrompter prompter;
    OrvoOptionsDialog dialog("in.avi", single("in.orv"), cs.written, {}, prompter);
    QVERIFY2(dialog.controls() == c, cs.name);
    // Cancel does not restore the opening string: options() writes the current controls, as the
    // cancel test shows with an edited rate. Nothing was edited here, so the result must equal the
    // opening string exactly.
    dialog.button("&Cancel")->click();
    QCOMPARE(dialog.options(), QString(cs.written));
}

void DialogsCompress::zemb_round_trip() {
    QFETCH(int, row);
    const auto& cs = zemb_cases()[row];
    ZembControls c;
    cs.set(c);
    QCOMPARE(zemb_options(c), QString(cs.written));
    QVERIFY2(read_zemb_options(cs.written) == c, cs.name);
    kvttest::ScriptedPrompter prompter;
    ZembOptionsDialog dialog("in.avi", single("in.zmb", ".zmb"), cs.written, {}, prompter);
    QVERIFY2(dialog.controls() == c, cs.name);
    dialog.button("&Cancel")->click();
    QCOMPARE(dialog.options(), QString(cs.written));
}

void DialogsCompress::convert_round_trip() {
    QFETCH(int, row);
    const auto& cs = convert_cases()[row];
    ConvertControls c;
    cs.set(c);
    QCOMPARE(convert_options(c), QString(cs.written));
    QVERIFY2(read_convert_options(cs.written) == c, cs.name);
    kvttest::ScriptedPrompter prompter;
    // The converter dialog takes the input name twice and proposes a New_ output name with the
    // .avi extension.
    ConvertOptionsDialog dialog("in.avi", "in.avi", single("New_in.avi", ".avi"), cs.written, prompter);
    QVERIFY2(dialog.controls() == c, cs.name);
    dialog.button("&Cancel")->click();
    QCOMPARE(dialog.options(), QString(cs.written));
}

void DialogsCompress::saved_strings_open_as_designed() {
    // The Zembra default: audio on, Orvo audio on, level 4.
    const ZembControls z = read_zemb_options("/l104");
    QVERIFY(z.audio && z.orvo_audio);
    QCOMPARE(z.audio_level, QString("4"));
    // Levels above 100 carry the Orvo audio flag: /l250 is level 50 with Orvo audio on.
    QCOMPARE(read_zemb_options("/l250").audio_level, QString("50"));
    QVERIFY(read_zemb_options("/l250").orvo_audio);
    // /n0 reads as lossless and any other rate, 200 here, as a percentage.
    QCOMPARE(read_zemb_options("/n0").rate, ZembRate::lossless);
    QCOMPARE(read_zemb_options("/n200").rate, ZembRate::percent);
    // Rate 200 is a percentage, 201 bytes.
    struct RateRow {
        const char* saved;
        bool bytes;
        const char* bytes_box;
        const char* percent_box;
    };
    // Each row gives the saved switch, whether bytes were chosen, and what each box must show; the
    // unused box stays empty.
    for (const RateRow& r : {RateRow{"/d200", false, "", "200"}, RateRow{"/d201", true, "201", ""}}) {
        const OrvoControls c = read_orvo_options(r.saved);
        QCOMPARE(c.rate_in_bytes, r.bytes);
        QCOMPARE(c.rate_bytes, QString(r.bytes_box));
        QCOMPARE(c.rate_percent, QString(r.percent_box));
    }
    // Peaks: multiples up to 10 with one decimal, larger values in bytes.
    struct PeakRow {
        const char* saved;
        bool multiple;
        const char* shown;
    };
    // The rows pin the edges: 10 is still a multiple shown as 10.0, 11 is already bytes, and a
    // multiple always shows one decimal, so "3;1" shows 3.0.
    for (const PeakRow& r :
         {PeakRow{"/m3;1", true, "3.0"}, PeakRow{"/m10", true, "10.0"}, PeakRow{"/m2.5", true, "2.5"},
          PeakRow{"/m11", false, "11"}, PeakRow{"/m500000", false, "500000"}}) {
        const OrvoControls c = read_orvo_options(r.saved);
        QCOMPARE(c.peak_multiple, r.multiple);
        QCOMPARE(r.multiple ? c.peak_multiple_text : c.peak_bytes, QString(r.shown));
    }
    // Audio cleared: written as -1, read back cleared with an empty level.
    const OrvoControls off = read_orvo_options(" /d400000 /m3.0 /l-1");
    QVERIFY(!off.audio);
    QVERIFY(off.audio_level.isEmpty());
    // Even lines plus blended is 9 and both come back.
    QCOMPARE(read_orvo_options("/;9").deinterlace, (Deinterlace{1, true}));
    // Out-of-list values fall back to the first entries.
    QCOMPARE(read_orvo_options("/i7").scaling_compression, 0);
    // Compression 7 is out of the list and falls back, yet /i107 still sets grayscale, so the
    // hundreds of /i are read apart from the compression.
    QVERIFY(read_orvo_options("/i107").grayscale);
    QCOMPARE(read_zemb_options("/p3").scaling_compression, 0);
    QCOMPARE(read_zemb_options("/d5").system_colors, 0);
    // Sound formats without bits: the channels pick an 8-bit button.
    QCOMPARE(read_orvo_options("/c2").sound_format, 1);
    QCOMPARE(read_orvo_options("/c1").sound_format, 0);
    // The converter's own default decodes to all defaults.
    QVERIFY(read_convert_options(kOrvoConvDefault) == ConvertControls());
    QVERIFY(read_convert_options("/b16").convert_format == 2);
    QVERIFY(read_convert_options("/n3").audio);
    QCOMPARE(read_convert_options("/n3").track, QString("3"));
    // A quoted value comes back whole.
    QCOMPARE(read_convert_options("/&\"a b.bmp\" /o").palette_file, QString("a b.bmp"));
    QVERIFY(read_convert_options("/&\"a b.bmp\" /o").overwrite);
}

void DialogsCompress::compressor_enabling_rules() {
    kvttest::ScriptedPrompter prompter;
    // The opening string sets the enabled states: /d50 enables only the percent box and /l-1
    // disables the level until audio is clicked back on.
    OrvoOptionsDialog orvo("in.avi", single("in.orv"), "/d50 /l-1", {}, prompter);
    QVERIFY(orvo.rate_percent_box()->isEnabled());
    QVERIFY(!orvo.rate_bytes_box()->isEnabled());
    QVERIFY(!orvo.audio_level_box()->isEnabled());
    orvo.audio_box()->click();
    QVERIFY(orvo.audio_level_box()->isEnabled());

    // Lossless disables both rate boxes, audio off disables the level and Orvo audio, and the
    // palette file box stays off because reading from a file is not chosen.
    ZembOptionsDialog zemb("in.avi", single("in.zmb", ".zmb"), "/n0 /l-1", {}, prompter);
    QVERIFY(zemb.lossless_button()->isChecked());
    QVERIFY(!zemb.rate_bytes_box()->isEnabled());
    QVERIFY(!zemb.rate_percent_box()->isEnabled());
    QVERIFY(!zemb.audio_level_box()->isEnabled());
    QVERIFY(!zemb.orvo_audio_box()->isEnabled());
    QVERIFY(!zemb.palette_file_box()->isEnabled());
    zemb.audio_box()->click();
    QVERIFY(zemb.orvo_audio_box()->isEnabled());
    QVERIFY(zemb.audio_level_box()->isEnabled());
    // Changing these states must raise no prompt.
    QVERIFY(prompter.shown.isEmpty());
}

void DialogsCompress::empty_output_keeps_the_dialog_open_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("Orvo") << 0 << "&Orvo"
                          << "No output name chosen.";
    QTest::newRow("Zembra") << 1 << "Ba&tch"
                            << "No output name chosen.";
    // The converter's notice says "filename", the two compressors' notices say "name".
    QTest::newRow("converter") << 2 << "C&onvert"
                               << "No output filename chosen.";
}

void DialogsCompress::empty_output_keeps_the_dialog_open() {
    QFETCH(int, dialog);
    QFETCH(QString, button);
    QFETCH(QString, message);
    kvttest::ScriptedPrompter prompter;
    // A name of only spaces counts as empty, and the dialog must show whatever message the setup
    // carries.
    const OutputBoxSetup setup{"   ", false, message, ".x"};
    std::unique_ptr<CompressDialogBase> d;
    // All three dialogs share CompressDialogBase, so the same button, output and action calls work
    // for each row.
    if (dialog == 0) d = std::make_unique<OrvoOptionsDialog>("a", setup, "", "", prompter);
    if (dialog == 1) d = std::make_unique<ZembOptionsDialog>("a", setup, "", "", prompter);
    if (dialog == 2) d = std::make_unique<ConvertOptionsDialog>("a", "a.avi", setup, "", prompter);
    // The empty name raises one "Notice..." message and leaves result 0 with a cancel action, so
    // the dialog stays open.
    d->button(button)->click();
    QCOMPARE(prompter.texts(), QStringList{message});
    QCOMPARE(prompter.shown[0].caption, QString("Notice..."));
    QCOMPARE(d->result(), 0);
    QCOMPARE(d->action(), DialogAction::cancel);
    // An output without an extension gets the kind's.
    d->output_edit()->setText(" movie ");
    d->button(button)->click();
    QCOMPARE(d->output(), QString("movie.x"));
    QCOMPARE(d->action(), button == "Ba&tch" ? DialogAction::queue : DialogAction::run);
}

void DialogsCompress::defaults_and_cancel_keep_what_they_should() {
    kvttest::ScriptedPrompter prompter;
    ZembOptionsDialog zemb("a", single("a.zmb", ".zmb"), " /n30 /l-1 /b8 /c2", "1,10,5000", prompter);
    // Defaults resets the controls to what "/l104" reads, clears the hint given at opening, and
    // leaves no sound format chosen although the opening string had /b8 /c2.
    zemb.button("&Defaults")->click();
    QVERIFY(zemb.controls() == read_zemb_options("/l104"));
    QVERIFY(zemb.hint_box()->toPlainText().isEmpty());
    QCOMPARE(zemb.controls().sound_format, -1);
    // A hint of only whitespace reads as empty, and an edit made before Cancel still shows in
    // options().
    OrvoOptionsDialog orvo("a", single("a.orv"), "/d50", "  \n", prompter);
    orvo.rate_percent_box()->setText("75");
    orvo.button("&Cancel")->click();
    QCOMPARE(orvo.options(), QString(" /d75 /m3.0 /l4 /p8"));
    QCOMPARE(orvo.action(), DialogAction::cancel);
    QVERIFY(orvo.hint().isEmpty());
}

void DialogsCompress::batch_mode_offers_only_queueing() {
    kvttest::ScriptedPrompter prompter;
    const OutputBoxSetup folder{"/tmp", true, "No output name chosen.", ".orv"};
    // Several quoted inputs with a folder output disable the single-run button and leave only
    // Ba&tch, and the output group is titled for a directory.
    OrvoOptionsDialog orvo("\"a.avi\" \"b.avi\" \"c.avi\"", folder, "", "", prompter);
    QVERIFY(!orvo.button("&Orvo")->isEnabled());
    QVERIFY(orvo.button("Ba&tch")->isEnabled());
    QStringList titles;
    for (const QGroupBox* g : orvo.findChildren<QGroupBox*>()) titles << g->title();
    QVERIFY(titles.contains(" &Output directory info: "));
    QVERIFY(!titles.contains(" &Output file info: "));
    orvo.button("Ba&tch")->click();
    QCOMPARE(orvo.output(), QString("/tmp"));  // a folder gets no extension
    ConvertOptionsDialog conv("x", {}, folder, "", prompter);
    QVERIFY(!conv.button("C&onvert")->isEnabled());
    // Batch outputs: in the folder, relative when it is the current one.
    QCOMPARE(batch_output_name("/w", "/w", "clip.avi", kKindOrv), QString("clip.orv"));
    QCOMPARE(batch_output_name("/out", "/w", "clip.avi", kKindOrv), QString("/out/clip.orv"));
    QCOMPARE(batch_output_name("/w", "/w", "clip.avi", kKindAvi), QString("New_clip.avi"));
}

void DialogsCompress::converter_output_type_rules() {
    kvttest::ScriptedPrompter prompter;
    // The dialog opens on Default with the proposed AVI name.
    ConvertOptionsDialog d("clip.avi", "clip.avi", single("New_clip.avi", ".avi"), "/z", prompter);
    QCOMPARE(d.output_edit()->text(), QString("New_clip.avi"));
    QCOMPARE(d.output_kind(), static_cast<int>(kKindAvi));
    // Choosing WAV turns video off, keeps sound, and renames the output to clip.wav.
    d.choose_output_type(kTypeWav);
    QVERIFY(!d.video_box()->isChecked());
    QVERIFY(d.audio_box()->isChecked());
    QCOMPARE(d.output_edit()->text(), QString("clip.wav"));
    // GIF turns sound off and 256 colours on, which enables the palette group.
    d.choose_output_type(kTypeGif);
    QVERIFY(d.video_box()->isChecked());
    QVERIFY(!d.audio_box()->isChecked());
    QVERIFY(d.colors256_box()->isChecked());
    QVERIFY(d.palette_group()->isEnabled());
    QCOMPARE(d.output_edit()->text(), QString("clip.gif"));
    d.colors256_box()->click();  // clearing 256 colours takes GIF back to Default
    QCOMPARE(d.output_type(), static_cast<int>(kTypeDefault));
    QVERIFY(!d.palette_group()->isEnabled());
    QCOMPARE(d.output_edit()->text(), QString("New_clip.avi"));
    d.audio_box()->click();  // sound back on: Default stays Default
    QCOMPARE(d.output_type(), static_cast<int>(kTypeDefault));
    d.choose_output_type(kTypeAvi);
    QVERIFY(d.audio_box()->isChecked());
    // With only sound left, Default resolves to the WAV kind and the name follows.
    d.video_box()->click();  // video off while AVI: back to Default, only sound left
    QCOMPARE(d.output_type(), static_cast<int>(kTypeDefault));
    QCOMPARE(d.output_kind(), static_cast<int>(kKindWav));
    QCOMPARE(d.output_edit()->text(), QString("clip.wav"));
    d.video_box()->click();
    d.colors256_box()->click();
    QVERIFY(d.palette_group()->isEnabled());
    QVERIFY(!d.palette_file_box()->isEnabled());  // needs "File:" too
    d.palette_file_button()->click();
    QVERIFY(d.palette_file_box()->isEnabled());
    // Each type's kind, and Default by the check boxes.
    for (int t = kTypeAvi; t < kTypeCount; ++t) QCOMPARE(convert_output_kind(t, true, true), t + 2);
    QCOMPARE(convert_output_kind(kTypeDefault, false, true), static_cast<int>(kKindWav));
    QCOMPARE(convert_output_kind(kTypeDefault, false, false), static_cast<int>(kKindAvi));
}

void DialogsCompress::hint_files() {
    QString error;
    // Whitespace-only text writes no file and reports no error; other text is trimmed before
    // writing.
    QVERIFY(write_hint_file(" \n\t ", error).isEmpty());
    QVERIFY(error.isEmpty());
    const QString name = write_hint_file("  1,10,5000\n", error);
    QVERIFY(error.isEmpty());
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("1,10,5000"));
    // The hint file is not readable by group or others.
    QVERIFY(!(f.permissions() & (QFile::ReadOther | QFile::ReadGroup)));
    f.remove();
    // The hint switch wraps the path as /@"*path"; an empty path gives no switch.
    QCOMPARE(hint_switch("/tmp/h.txt"), QString(" /@\"*/tmp/h.txt\""));
    QVERIFY(hint_switch({}).isEmpty());
}

void DialogsCompress::compiler_commands_and_jobs() {
    struct PlayerRow {
        int target;
        bool orvo;
        const char* player;
    };
    // The Orvo flag changes the player only for target 0.
    for (const PlayerRow& r : {PlayerRow{0, true, "orvoplay"}, PlayerRow{0, false, program::kZembPlay},
                               PlayerRow{1, false, "zembpw6"}, PlayerRow{2, false, "zembply"}})
        QCOMPARE(compile_player(r.target, r.orvo), QString(r.player));
    // Everything from "|" on is dropped, and an entry left empty is removed.
    QCOMPARE(strip_program_offsets({"show.exe|1234", "a.orv", "|77"}), (QStringList{"show.exe", "a.orv"}));

    // The builder's number, 42, becomes the /#42 switch.
    const CommandBuilder b("/t/", 42);
    const CompileJob job{"orvoplay", "show.exe", "/l2 /x", true, {"a.orv", "b c.orv"}};
    const ToolCommand c = compile_command(b, "/t/", job);
    QCOMPARE(c.program, QString("/t/kvt2exe"));
    // Both movies follow the owner switch; the switches are one argument.
    QCOMPARE(c.arguments,
             (QStringList{"/t/orvoplay", "show.exe", "/l2 /x", "/o", "/#42", "a.orv", "b c.orv"}));
    // One batch line for the job: names with spaces are quoted, overwrite writes /o and both
    // movies follow.
    QCOMPARE(compile_job_lines("/t/", job, false, "/w", "/w"),
             QStringList{"Kvt2Exe \"/t/orvoplay\" show.exe \"/l2 /x\" /o a.orv \"b c.orv\""});
    CompileJob quiet = job;
    quiet.overwrite = false;
    quiet.switches.clear();
    // With true as the third argument each movie gets its own line and an .exe named after it, and
    // empty switches keep their place as "".
    QCOMPARE(compile_job_lines("/t/", quiet, true, "/w", "/w"),
             (QStringList{"Kvt2Exe \"/t/orvoplay\" a.exe \"\" a.orv",
                          "Kvt2Exe \"/t/orvoplay\" \"b c.exe\" \"\" \"b c.orv\""}));
}

void DialogsCompress::compiler_dialog_rules() {
    kvttest::ScriptedPrompter prompter;
    // Orvo input enables only target 0; the switches come back trimmed and the remembered
    // overwrite flag is kept.
    CompileOptionsDialog orvo("\"a.orv\"", "  /l2  ", "a.exe", false, true, {true, 2}, prompter);
    QCOMPARE(orvo.windowTitle(), QString("KVT Video to EXE Compiler..."));
    QVERIFY(orvo.target_button(0)->isChecked());
    QVERIFY(!orvo.target_button(1)->isEnabled());
    QVERIFY(!orvo.target_button(2)->isEnabled());
    QCOMPARE(orvo.switches(), QString("/l2"));
    QVERIFY(orvo.memory().overwrite);
    orvo.output_edit()->setText("  ");
    orvo.button("Co&mpile")->click();
    QCOMPARE(prompter.texts(), QStringList{kCompileNoNames});
    QCOMPARE(orvo.action(), DialogAction::cancel);
    orvo.output_edit()->setText("show");
    // "show" gets .exe added and the action becomes run.
    orvo.button("Co&mpile")->click();
    QCOMPARE(orvo.action(), DialogAction::run);
    QCOMPARE(orvo.output(), QString("show.exe"));

    // Two Zembra movies in batch mode: target 2 comes from the remembered settings, Compile is
    // disabled, and Batch with no movies left adds a second notice and cancels.
    CompileOptionsDialog zemb("\"a.zmb\" \"b.zmb\"", "", "/w", true, false, {false, 2}, prompter);
    QVERIFY(zemb.target_button(2)->isChecked());
    QVERIFY(zemb.target_button(1)->isEnabled());
    QVERIFY(!zemb.button("Co&mpile")->isEnabled());
    zemb.movies_edit()->clear();
    zemb.button("Ba&tch")->click();
    QCOMPARE(prompter.texts().size(), 2);
    QCOMPARE(zemb.action(), DialogAction::cancel);
}

// Each dialog shown with its typical settings; with FW_SCREENSHOT_DIR set
// (run under Xvfb for the pictures in docs/) each is saved as a PNG file.
void DialogsCompress::dialogs_show_and_are_saved_as_pictures() {
    kvttest::ScriptedPrompter prompter;
    OrvoOptionsDialog orvo("clip.avi", single("clip.orv"), " /d300000 /m3.0 /l4 /p8 /;9", "1,30,500000",
                           prompter);
    ZembOptionsDialog zemb("clip.avi", single("clip.zmb", ".zmb"), kZembCompDefault, {}, prompter);
    ConvertOptionsDialog conv("clip.avi", "clip.avi", single("New_clip.avi", ".avi"), kOrvoConvDefault,
                              prompter);
    CompileOptionsDialog compile("\"intro.orv\"", "/l2", "intro.exe", false, true, {}, prompter);
    const QList<std::pair<QDialog*, const char*>> shots = {{&orvo, "dialog-orvo.png"},
                                                           {&zemb, "dialog-zembra.png"},
                                                           {&conv, "dialog-convert.png"},
                                                           {&compile, "dialog-compile.png"}};
    const QByteArray dir = qgetenv("FW_SCREENSHOT_DIR");
    for (const auto& [dialog, name] : shots) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Each dialog must fit within 1280 x 800, and the failure message gives its actual size.
        QVERIFY2(dialog->width() <= 1280 && dialog->height() <= 800,
                 qPrintable(QString("%1: %2 x %3").arg(name).arg(dialog->width()).arg(dialog->height())));
        if (!dir.isEmpty()) QVERIFY(dialog->grab().save(QString::fromLocal8Bit(dir) + "/" + name));
        // Dialogs with pages get a second picture of page 1, named with a picture- prefix.
        if (auto* pages = dialog->findChild<QTabWidget*>()) {
            pages->setCurrentIndex(1);
            if (!dir.isEmpty())
                QVERIFY(dialog->grab().save(QString::fromLocal8Bit(dir) + "/picture-" + name));
        }
        dialog->hide();
    }
    QVERIFY(prompter.shown.isEmpty());
}

void DialogsCompress::orvo_button_runs_the_compressor_through_its_dialog() {
    QTemporaryDir tools, files;
    // A recorder named orvo stands in for the compressor, so the arguments can be read back.
    make_recorder(tools.filePath("orvo"));
    kvttest::write_y4m(files.filePath("clip.y4m"), 8, 8, 1);
    Settings settings;
    settings.path = files.path();
    MainWindow window(settings, tools.path() + "/", {});
    kvttest::ScriptedPrompter prompter;
    window.set_prompter(prompter);
    window.launcher().modifiers = [] { return Qt::KeyboardModifiers(); };
    auto dialogs = std::make_unique<CompressOptionDialogs>(&window, prompter, tools.path() + "/");
    CompressOptionDialogs* hints = dialogs.get();
    window.set_option_dialogs(std::move(dialogs));
    window.select({"clip.y4m"});
    when_shown<OrvoOptionsDialog>([](OrvoOptionsDialog& d) {
        QCOMPARE(d.windowTitle(), QString("Orvo Compressor - clip.y4m ..."));
        QCOMPARE(d.output_edit()->text(), QString("clip.orv"));
        d.rate_bytes_box()->setText("300000");
        d.hint_box()->setPlainText("1,5,9000");
        d.button("&Orvo")->click();
    });
    window.button("&Orvo")->click();
    const QStringList args = recorded(tools.filePath("orvo"));
    // Input, output and four option switches come first; the hint switch and the owner switch make
    // 8 arguments in all.
    QCOMPARE(args.mid(0, 6), (QStringList{"clip.y4m", "clip.orv", "/d300000", "/m3.0", "/l4", "/p8"}));
    QCOMPARE(args.size(), 8);
    QVERIFY(args[6].startsWith("/@\"*"));
    QVERIFY(args[7].startsWith("/#"));
    // The saved settings keep the option string without its leading space, and the hint is
    // remembered for the Orvo program.
    QCOMPARE(window.settings().orvo_comp, QString("/d300000 /m3.0 /l4 /p8"));
    QCOMPARE(hints->hint(program::kOrvo), QString("1,5,9000"));
    // The path sits between the four-character /@"* prefix and the closing quote, and is removed
    // because the recorder never deletes it.
    QFile::remove(args[6].mid(4, args[6].size() - 5));
    QVERIFY(prompter.shown.isEmpty());

    // With Shift held the command is only shown: its hint file goes again.
    window.launcher().modifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
    when_shown<OrvoOptionsDialog>([](OrvoOptionsDialog& d) {
        QCOMPARE(d.hint_box()->toPlainText(), QString("1,5,9000"));
        d.button("&Orvo")->click();
    });
    window.button("&Orvo")->click();
    QCOMPARE(prompter.shown.size(), 1);
    const QString shown = prompter.shown[0].text;
    const qsizetype at = shown.indexOf("/@\"*");
    QVERIFY(at > 0);
    // Takes the text between the prefix and the next quote.
    const QString hint_file = shown.mid(at + 4, shown.indexOf('"', at + 4) - at - 4);
    QVERIFY(!hint_file.isEmpty());
    QVERIFY(!QFile::exists(hint_file));
}

void DialogsCompress::convert_button_runs_the_converter_through_its_dialog() {
    QTemporaryDir tools, files;
    make_recorder(tools.filePath("orvoconv"));
    kvttest::write_file(files.filePath("clip.avi"), "RIFF");
    Settings settings;
    settings.path = files.path();
    MainWindow window(settings, tools.path() + "/", {});
    kvttest::ScriptedPrompter prompter;
    window.set_prompter(prompter);
    window.launcher().modifiers = [] { return Qt::KeyboardModifiers(); };
    window.set_option_dialogs(std::make_unique<CompressOptionDialogs>(&window, prompter, tools.path() + "/"));
    window.select({"clip.avi"});
    when_shown<ConvertOptionsDialog>([](ConvertOptionsDialog& d) {
        QCOMPARE(d.output_edit()->text(), QString("New_clip.avi"));
        d.choose_output_type(kTypeWav);
        d.button("C&onvert")->click();
    });
    window.button("C&onvert a file")->click();
    const QStringList args = recorded(tools.filePath("orvoconv"));
    // Choosing WAV writes /v and names the output clip.wav; the owner switch carries this
    // process's id.
    QCOMPARE(args.mid(0, 4), (QStringList{"clip.avi", "clip.wav", "/v",
                                          "/#" + QString::number(QCoreApplication::applicationPid())}));
    // The saved converter setting holds just /v.
    QCOMPARE(window.settings().orvo_conv, QString("/v"));
}

QTEST_MAIN(DialogsCompress)
#include "qtest_dialogs_compress.moc"
