// Analyser window layout and frame choice.
#include "kvtvideo/kvtana/analyser_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "kvtvideo/kvtana/charts.h"

namespace kvtana {
namespace {

// Each size is used both to draw a chart and, in eventFilter, to turn a click position back into a
// frame, so both uses stay consistent.
constexpr QSize kBytesChart(900, 240);
constexpr QSize kPsnrChart(900, 180);

// A non-finite PSNR is shown as "identical"; for example, 34.5 becomes "34.50 dB".
QString db(double v) { return std::isfinite(v) ? QString::number(v, 'f', 2) + " dB" : QString("identical"); }

// Starts at type 1, so type 0 gets no colour swatch in the legend, though its count is still
// listed in redraw_picture.
QString legend() {
    QString html;
    for (int t = 1; t < kBlockTypes; ++t) {
        html += QString("<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;</span> %2 &nbsp;")
                    .arg(block_colour(t).name(), block_type_name(t));
    }
    return html;
}

}  // namespace

AnalyserWindow::AnalyserWindow(const QString& name, std::unique_ptr<MovieScan> movie, MovieAnalysis analysis,
                               QWidget* parent)
    : QMainWindow(parent), movie_(std::move(movie)), analysis_(std::move(analysis)) {
    setWindowTitle("kvtana - " + name);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);

    bytes_chart_ = new QLabel;
    bytes_chart_->setObjectName("bytesChart");
    bytes_chart_->setToolTip("Click a bar to show its frame");
    // Clicks on either chart reach eventFilter, which chooses the clicked frame.
    bytes_chart_->installEventFilter(this);
    layout->addWidget(bytes_chart_);
    psnr_chart_ = new QLabel;
    psnr_chart_->installEventFilter(this);
    layout->addWidget(psnr_chart_);

    problems_ = new QLabel;
    problems_->setStyleSheet("color: #a00000");
    problems_->setWordWrap(true);
    QStringList lines;
    for (const std::string& e : analysis_.errors) lines << QString::fromStdString(e);
    problems_->setText(lines.join('\n'));
    // The problems line takes no space when the analysis reported no errors.
    problems_->setVisible(!lines.isEmpty());
    layout->addWidget(problems_);

    auto* controls = new QHBoxLayout;
    const int frames = static_cast<int>(movie_->frames());
    controls->addWidget(new QLabel("Frame"));
    picker_ = new QSpinBox;
    picker_->setObjectName("framePicker");
    // The spin box and slider count frames from 1; show_frame works from 0.
    picker_->setRange(1, frames);
    controls->addWidget(picker_);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(1, frames);
    controls->addWidget(slider_, 1);
    controls->addWidget(new QLabel("Zoom"));
    zoom_ = new QSpinBox;
    zoom_->setRange(1, 4);
    zoom_->setValue(2);
    controls->addWidget(zoom_);
    types_ = new QCheckBox("Block types");
    types_->setChecked(true);
    controls->addWidget(types_);
    motion_ = new QCheckBox("Motion");
    motion_->setChecked(true);
    controls->addWidget(motion_);
    layout->addLayout(controls);

    facts_ = new QLabel;
    facts_->setObjectName("frameFacts");
    facts_->setTextFormat(Qt::RichText);
    layout->addWidget(facts_);

    picture_ = new QLabel;
    picture_->setObjectName("picture");
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setWidget(picture_);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    setCentralWidget(central);

    // Both controls call show_frame, which sets the other control under signal blockers, so they
    // stay in step without looping.
    connect(picker_, &QSpinBox::valueChanged, this, [this](int v) { show_frame(v - 1); });
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { show_frame(v - 1); });
    connect(zoom_, &QSpinBox::valueChanged, this, [this] { redraw_picture(); });
    connect(types_, &QCheckBox::toggled, this, [this] { redraw_picture(); });
    connect(motion_, &QCheckBox::toggled, this, [this] { redraw_picture(); });
    // Draws the first frame's charts and picture once everything is built.
    show_frame(0);
}

// The frame is clamped to the movie; for example, 150 in a 100-frame movie becomes 99. Choosing
// the frame already shown returns early, without redrawing.
void AnalyserWindow::show_frame(int frame) {
    frame = std::clamp(frame, 0, static_cast<int>(movie_->frames()) - 1);
    if (frame == frame_) return;
    frame_ = frame;
    {
        const QSignalBlocker a(picker_), b(slider_);
        picker_->setValue(frame + 1);
        slider_->setValue(frame + 1);
    }
    redraw_charts();
    redraw_picture();
}

void AnalyserWindow::redraw_charts() {
    bytes_chart_->setPixmap(QPixmap::fromImage(bytes_chart(analysis_, frame_, kBytesChart)));
    // A null image means there is no PSNR chart to draw, and the label is hidden rather than left
    // showing a stale picture.
    const QImage quality = psnr_chart(analysis_, frame_, kPsnrChart);
    psnr_chart_->setVisible(!quality.isNull());
    if (!quality.isNull()) psnr_chart_->setPixmap(QPixmap::fromImage(quality));
}

// analysis_.rows is indexed by the same frame number as the movie, so it needs one row per frame.
// The facts line is built before decoding, so it is shown even when decoding fails; the error text
// is HTML-escaped because the label shows rich text.
void AnalyserWindow::redraw_picture() {
    const FrameRow& row = analysis_.rows[static_cast<size_t>(frame_)];
    std::string error;
    const bool ok = movie_->decode(static_cast<uint32_t>(frame_), error);
    QString text = QString("<b>Frame %1</b>%2: %3 bytes (sound %4, alpha %5, Y %6, Cr %7, Cb %8)")
                       .arg(frame_ + 1)
                       .arg(row.bytes.key ? " (key frame)" : "")
                       .arg(row.bytes.total)
                       .arg(row.bytes.sound)
                       .arg(row.bytes.alpha)
                       .arg(row.bytes.luma)
                       .arg(row.bytes.cr)
                       .arg(row.bytes.cb);
    if (row.has_psnr) text += QString(", PSNR Y %1, overall %2").arg(db(row.psnr.y), db(row.psnr.overall));
    if (!ok) {
        facts_->setText(text + "<br><span style=\"color:#a00000\">" +
                        QString::fromStdString(error).toHtmlEscaped() + "</span>");
        picture_->clear();
        return;
    }
    QStringList counts;
    const PlaneBlocks& luma = movie_->luma_blocks();
    // Only block types that occur in this frame's luma plane are listed.
    for (int t = 0; t < kBlockTypes; ++t)
        if (luma.counts[t]) counts << QString("%1 %2").arg(block_type_name(t)).arg(luma.counts[t]);
    facts_->setText(text + "<br>Y blocks: " + counts.join(", ") + "<br>" + legend());
    std::vector<uint32_t> pixels;
    movie_->picture(pixels);
    // The QImage wraps `pixels` without copying, at 4 bytes per pixel; for example, 320 pixels
    // wide gives a 1280-byte row. The pixmap is made before `pixels` goes out of scope.
    const QImage img(reinterpret_cast<const uchar*>(pixels.data()), static_cast<int>(movie_->width()),
                     static_cast<int>(movie_->height()), static_cast<qsizetype>(movie_->width()) * 4,
                     QImage::Format_RGB32);
    OverlayChoice choice;
    choice.zoom = zoom_->value();
    choice.types = types_->isChecked();
    choice.motion = motion_->isChecked();
    picture_->setPixmap(QPixmap::fromImage(block_overlay(img, luma, choice)));
}

// A press on either chart becomes a frame through chart_frame_at, given that chart's size and the
// row count; a negative result means no bar was hit. The press is consumed even when it misses
// every bar.
bool AnalyserWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == bytes_chart_ || watched == psnr_chart_) && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QSize size = watched == bytes_chart_ ? kBytesChart : kPsnrChart;
        const int k = chart_frame_at(size, static_cast<int>(mouse->position().x()), analysis_.rows.size());
        if (k >= 0) show_frame(k);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace kvtana
