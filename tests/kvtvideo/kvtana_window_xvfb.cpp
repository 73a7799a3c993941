// kvtana's window on a real X server (Xvfb): a movie made by orvo from a
// generated clip, the frame picker, a click on the byte chart choosing that
// bar's frame, and the picture with its blocks. With FW_SCREENSHOT_DIR set,
// the window is saved there as kvtana.png.
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "kvtvideo/kvtana/analyser_window.h"
#include "kvtvideo/kvtana/charts.h"

using namespace kvtana;

namespace {

constexpr int kW = 160, kH = 96, kFrames = 24;

// A textured background, a bright square moving right and a dark one moving
// down, so the movie has copies, motion and new content.
void write_clip(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QString("YUV4MPEG2 W%1 H%2 F15:1 Ip A1:1 C420jpeg\n").arg(kW).arg(kH).toLatin1());
    for (int k = 0; k < kFrames; ++k) {
        f.write("FRAME\n");
        QByteArray y(kW * kH, 0);
        for (int r = 0; r < kH; ++r) {
            for (int c = 0; c < kW; ++c) {
                int v = (c * 3 + r * 2 + (c * r) % 23) % 200 + 20;
                if (c >= 8 + 3 * k && c < 40 + 3 * k && r >= 16 && r < 48) v = 235;
                if (c >= 100 && c < 124 && r >= 2 * k && r < 2 * k + 24) v = 16;
                y[r * kW + c] = static_cast<char>(v);
            }
        }
        f.write(y);
        f.write(QByteArray(kW * kH / 4, static_cast<char>(110 + k)));
        f.write(QByteArray(kW * kH / 4, static_cast<char>(150 - k)));
    }
}

}  // namespace

class KvtanaWindow : public QObject {
    Q_OBJECT
private slots:
    void shows_frames_chosen_by_picker_and_chart();
};

void KvtanaWindow::shows_frames_chosen_by_picker_and_chart() {
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.y4m"), movie = dir.filePath("clip.orv");
    write_clip(clip);
    QProcess orvo;
    orvo.start(QString(FW_BIN_DIR) + "/orvo", {clip, movie, "/k12", "/d60000", "/o"});
    QVERIFY(orvo.waitForFinished(120000));
    QCOMPARE(orvo.exitCode(), 0);

    std::string error;
    std::unique_ptr<MovieScan> scan = MovieScan::open(movie.toStdString(), error);
    QVERIFY2(scan, error.c_str());
    std::unique_ptr<SourceClip> source = SourceClip::open(clip.toStdString(), kW, kH, error);
    QVERIFY2(source, error.c_str());
    MovieAnalysis analysis = analyse(*scan, source.get());
    QVERIFY(analysis.errors.empty());

    AnalyserWindow window("clip.orv", std::move(scan), std::move(analysis));
    window.resize(960, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* picker = window.findChild<QSpinBox*>("framePicker");
    auto* chart = window.findChild<QLabel*>("bytesChart");
    auto* picture = window.findChild<QLabel*>("picture");
    QVERIFY(picker && chart && picture);
    QCOMPARE(picker->value(), 1);
    QCOMPARE(picture->pixmap().size(), QSize(2 * kW, 2 * kH));

    picker->setValue(9);
    QCOMPARE(window.frame(), 8);

    // A click at the middle of bar k chooses frame k.
    const QSize chart_size = chart->pixmap().size();
    for (int k : {0, 5, kFrames - 1}) {
        int x = 0;
        while (chart_frame_at(chart_size, x, kFrames) != k) ++x;
        QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(x + 3, chart_size.height() / 2));
        QCOMPARE(window.frame(), k);
        QCOMPARE(picker->value(), k + 1);
    }

    window.show_frame(5);
    QVERIFY(!picture->pixmap().isNull());
    const QByteArray shots = qgetenv("FW_SCREENSHOT_DIR");
    if (!shots.isEmpty()) window.grab().save(QString::fromLocal8Bit(shots) + "/kvtana.png");
}

QTEST_MAIN(KvtanaWindow)
#include "kvtana_window_xvfb.moc"
