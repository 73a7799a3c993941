// End to end on a real X server (Xvfb): kvtvideo's main window, a Y4M file
// selected in the browser, the Orvo button, the real orvo program running
// in its status window until done, and the new .orv file in the browser.
// With FW_SCREENSHOT_DIR set, the main window and the status window are
// saved there as PNG files.
#include <QFileSystemModel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "kvtvideo/batch/batch_window.h"
#include "kvtvideo/batch/scheduler.h"
#include "kvtvideo/gui/main_window.h"
#include "kvtvideo/gui/status_window.h"
#include "kvtvideo/gui/tool_launcher.h"
#include "support/scripted_prompter.h"

using namespace kvt;

namespace {

// Saves a picture only when FW_SCREENSHOT_DIR is set; with it unset nothing happens, so the same
// run works with or without a screenshot folder, and a failed save is not reported.
void save_shot(QWidget* widget, const char* name) {
    const QByteArray dir = qgetenv("FW_SCREENSHOT_DIR");
    if (!dir.isEmpty()) widget->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}

// Compares the file name of each direct child of the view's root index; it answers false until the
// file system model has loaded the folder, which is why callers poll it with a timeout.
bool listed(const MainWindow& window, const QString& name) {
    const QModelIndex root = window.view()->rootIndex();
    for (int row = 0; row < window.model()->rowCount(root); ++row)
        if (window.model()->fileName(window.model()->index(row, 0, root)) == name) return true;
    return false;
}

}  // namespace

class Desktop : public QObject {
    Q_OBJECT
private slots:
    void compresses_a_selected_file_through_its_status_window();
    void scheduler_window_shows_its_queue();
};

// A 40-frame 240 x 160 sample and a small second file go into a fresh folder, and the window is
// pointed at that folder and at the built tools in FW_BIN_DIR.
void Desktop::compresses_a_selected_file_through_its_status_window() {
    QTemporaryDir dir;
    kvttest::write_y4m(dir.filePath("sample.y4m"), 240, 160, 40);
    kvttest::write_y4m(dir.filePath("title.y4m"), 32, 16, 2);
    Settings settings;
    settings.path = dir.path();
    settings.w = 940;
    settings.h = 560;
    MainWindow window(settings, QString(FW_BIN_DIR) + "/", {});
    kvttest::ScriptedPrompter prompter;
    window.set_prompter(prompter);
    // No modifier keys are reported, so the launcher starts the tool instead of reacting to
    // whatever the real keyboard holds.
    window.launcher().modifiers = [] { return Qt::KeyboardModifiers(); };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The model fills the listing asynchronously, so selecting waits up to 20 seconds for the
    // sample to appear.
    QTRY_VERIFY_WITH_TIMEOUT(listed(window, "sample.y4m"), 20000);

    // Select the file in the browser the way a click does.
    const QModelIndex file = window.model()->index(dir.filePath("sample.y4m"));
    window.view()->setCurrentIndex(file);
    QCOMPARE(window.selected_names(), QStringList{"sample.y4m"});
    save_shot(&window, "kvtvideo-main.png");

    QTest::mouseClick(window.button("&Orvo"), Qt::LeftButton);
    // One selected file must open exactly one status window.
    QCOMPARE(window.launcher().windows().size(), 1);
    QPointer<StatusWindow> status = window.launcher().windows().first();
    QVERIFY(status);
    // Waits for visible progress of at least 10, or for the end, before the screenshot, so the
    // picture usually shows a job under way; a run that already finished is accepted.
    QTRY_VERIFY_WITH_TIMEOUT(status->progress_value() >= 10 || status->finished(), 60000);
    QVERIFY(QTest::qWaitForWindowExposed(status.data()));
    save_shot(status.data(), "kvtvideo-status.png");
    QTRY_VERIFY_WITH_TIMEOUT(status->finished(), 600000);  // sanitizer builds on a busy machine are slow
    QVERIFY2(status->succeeded(), qPrintable(status->log_text()));
    QCOMPARE(status->progress_value(), 100);
    QCOMPARE(status->button_text(), QString("&Done"));
    // The summary must carry the frame count and size the sample was written with.
    QVERIFY(status->log_text().contains("Compressed 40 frames (240 x 160) into sample.orv"));
    QVERIFY(prompter.shown.isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(listed(window, "sample.orv"), 20000);
    QFile orv(dir.filePath("sample.orv"));
    QVERIFY(orv.open(QIODevice::ReadOnly));
    // The new file must begin with the four bytes ORVi.
    QCOMPARE(orv.read(4), QByteArray("ORVi"));
    save_shot(status.data(), "kvtvideo-status-done.png");
    QTest::mouseClick(window.button("Close"), Qt::LeftButton);
}

// The scheduler is stopped while three jobs are queued, so every row exists before any job runs;
// the middle job names a file that was never written and must fail.
void Desktop::scheduler_window_shows_its_queue() {
    QTemporaryDir dir;
    kvttest::write_y4m(dir.filePath("intro.y4m"), 64, 48, 4);
    kvttest::write_y4m(dir.filePath("outro.y4m"), 64, 48, 4);
    Scheduler scheduler(QString(FW_BIN_DIR) + "/");
    scheduler.set_running(false);
    scheduler.add({dir.path(), "Orvo \"intro.y4m\" \"intro.orv\" /d200000"});
    scheduler.add({dir.path(), "Orvo \"missing.y4m\" \"missing.orv\""});
    scheduler.add({dir.path(), "Orvo \"outro.y4m\" \"outro.orv\""});
    BatchWindow window(scheduler);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("KVT Batch Editor"));
    scheduler.set_running(true);
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.idle(), 600000);
    const char* states[] = {"Done", "Failed", "Done"};
    // Rows follow the order of add, and column 0 holds each job's state.
    for (int row = 0; row < 3; ++row) QCOMPARE(window.table()->item(row, 0)->text(), QString(states[row]));
    QVERIFY(!window.table()->item(1, 3)->text().isEmpty());  // why the job failed
    window.table()->resizeColumnsToContents();
    window.resize(1100, 260);
    save_shot(&window, "kvtbatch.png");
}

QTEST_MAIN(Desktop)
#include "qtest_desktop_xvfb.moc"
